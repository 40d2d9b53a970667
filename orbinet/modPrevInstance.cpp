#include "modPrevInstance.h"

#include "base/modError.h"

namespace orbinet {

std::wstring SingleInstance::MutexName(const std::wstring& programPath) {
    std::wstring key = programPath;
    ::CharUpperBuffW(key.data(), static_cast<DWORD>(key.size()));
    // A backslash would name a namespace.
    for (wchar_t& c : key)
        if (c == L'\\') c = L'/';
    return L"Local\\Orbinet.Instance:" + key;
}

SingleInstance::SingleInstance(const std::wstring& programPath) {
    mutex_.reset(::CreateMutexW(nullptr, FALSE, MutexName(programPath).c_str()));
    if (!mutex_) base::RaiseApiError(0, L"CreateMutex");
    anotherRunning_ = ::GetLastError() == ERROR_ALREADY_EXISTS;
}

}  // namespace orbinet
