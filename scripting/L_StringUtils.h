// Finding a text in a list of texts.
#pragma once
#include <string_view>
#include <vector>
#include <string>

namespace scripting {

// Position (from 0) of the first entry equal to Text, compared exactly or ignoring case; -1 when none is.
int StringIndex(std::wstring_view Text, const std::vector<std::wstring>& Values, bool CaseSensitive);

}  // namespace scripting
