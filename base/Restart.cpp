#include "base/Restart.h"

#include <windows.h>

namespace base {

bool RegisterForRestart(const std::wstring& arguments) noexcept {
    return SUCCEEDED(::RegisterApplicationRestart(arguments.empty() ? nullptr : arguments.c_str(),
                                                  RESTART_NO_CRASH | RESTART_NO_HANG));
}

}  // namespace base
