// The rows of the information grid for a selected script, and the delimited-text form in which
// its commands and keys are listed.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "corvel/EngineLink.h"

namespace corvel {

using TGridRow = std::pair<std::wstring, std::wstring>;  // key, value

// Comma-separated; an entry holding a space, a control character, a comma or a double quote is
// enclosed in double quotes with its inner double quotes doubled.
std::wstring DelimitedText(const std::vector<std::wstring>& entries);

// The grid before any script is selected: "Name", "Language", " ", "Commands", "Keys", "Updates".
std::vector<TGridRow> InitialInformationRows();

// "Name", "Language" and the separator row, then "Functions" rows for a library or the
// "Commands", "Keys" and "Updates" rows for any other script.
std::vector<TGridRow> InformationRows(const TScriptInfo& script);

}  // namespace corvel
