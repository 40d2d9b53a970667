// The simulator's event lines on standard output: UTF-8, one line each, written at once.
#pragma once
#include <string>

namespace hostsim {

// Writes the line and a line feed; to a console as wide text. Silent without standard output.
void PrintLine(const std::string& utf8);

}  // namespace hostsim
