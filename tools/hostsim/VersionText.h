// The FileVersion text of a file's version resource, for the host's own title.
#pragma once
#include <string>

namespace hostsim {

// Empty when the file has no version resource or no FileVersion value.
std::wstring FileVersionOf(const std::wstring& file);

}  // namespace hostsim
