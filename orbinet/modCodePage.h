// Decoding the bytes of script files.
#pragma once
#include <windows.h>

#include <string>
#include <string_view>

namespace orbinet {

// The bytes decoded in codePage (MultiByteToWideChar, flags 0); empty bytes give empty text.
// A conversion the system refuses raises the last system error through RaiseApiError.
std::wstring ByteArrayToString(std::string_view bytes, UINT codePage);

}  // namespace orbinet
