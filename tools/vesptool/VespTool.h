// The commands of vesptool.exe ("decode", "write", "--help"), apart from the console they print to.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vesptool {

inline constexpr int kExitOk = 0;
inline constexpr int kExitInvalid = 1;  // the file holds no valid status
inline constexpr int kExitFailed = 2;   // bad usage, or the file cannot be read or written

struct Output {
    std::function<void(const std::wstring&)> Out;  // standard output
    std::function<void(const std::wstring&)> Err;  // standard error
};

// args without the program name; returns the exit status.
int Run(const std::vector<std::wstring>& args, const Output& output);

}  // namespace vesptool
