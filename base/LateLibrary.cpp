#include "base/LateLibrary.h"

namespace base {

LateLibrary::LateLibrary(const wchar_t* name)
    : module_(CheckNotNull(::LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32), L"LoadLibraryExW")) {}

}  // namespace base
