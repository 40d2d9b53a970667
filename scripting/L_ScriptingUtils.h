// The scripting language of a file, from the script engines registered for its extension.
#pragma once
#include <string>

namespace scripting {

// "JScript", "VBScript" or whatever engine the registry names for the file's extension; empty when none.
std::wstring GetScriptLanguage(const std::wstring& FileName);

}  // namespace scripting
