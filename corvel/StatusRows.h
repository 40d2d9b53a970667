// The rows of the status list: the fields of the host's current status in display form.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "corvel/EngineLink.h"

namespace corvel {

// Field, value; in the list's order ("hWnd", "Sequence #", "Command", ... "Assist Cmd").
std::vector<std::pair<std::wstring, std::wstring>> StatusRows(const TStatusFields& status);

}  // namespace corvel
