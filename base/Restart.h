// Taking part in the system's shutdown of applications for an install: a program registered here is
// started again, with the arguments given, after an installer closed it to replace its files.
#pragma once
#include <string>

namespace base {

// Registers the running program for restart after an update or a restart of the system, not after a
// crash or a hang. False when the system refuses; the program then runs the same, unregistered.
bool RegisterForRestart(const std::wstring& arguments) noexcept;

}  // namespace base
