// A system library loaded at the first use of its functions instead of being linked: what a
// program links is mapped at every start and stays for the program's whole life.
#pragma once
#include <windows.h>

#include "Handles.h"
#include "WinError.h"

namespace base {

class LateLibrary {
public:
    // Loads the library by name (the program's side-by-side redirection applies first, then the
    // system folder alone); raises WinError when it cannot be loaded.
    explicit LateLibrary(const wchar_t* name);

    // The named function of the library; raises WinError when it has none.
    template <typename Function>
    Function Get(const char* name) const {
        return reinterpret_cast<Function>(CheckNotNull(::GetProcAddress(module_.get(), name), L"GetProcAddress"));
    }

private:
    UniqueHmodule module_;
};

}  // namespace base
