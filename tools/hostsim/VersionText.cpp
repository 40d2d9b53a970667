/*
 * Reads the FileVersion string from a file's version resource in two lookups: the first yields the
 * language and code page, which form the key for the second. Both results point into `block`, so
 * the text is copied out before returning.
 */
#include "VersionText.h"

#include <windows.h>

#include <cstdio>
#include <vector>

namespace hostsim {

std::wstring FileVersionOf(const std::wstring& file) {
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (size == 0) return {};
    std::vector<unsigned char> block(size);
    if (!::GetFileVersionInfoW(file.c_str(), 0, size, block.data())) return {};
    struct Translation {
        WORD language, codePage;
    }* translations = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations),
                          &length) ||
        length < sizeof(Translation))
        return {};
    wchar_t key[64];
    // Language 0x0409 with code page 0x04B0 gives the key \StringFileInfo\040904b0\FileVersion.
    std::swprintf(key, 64, L"\\StringFileInfo\\%04x%04x\\FileVersion", translations[0].language,
                  translations[0].codePage);
    wchar_t* value = nullptr;
    if (!::VerQueryValueW(block.data(), key, reinterpret_cast<void**>(&value), &length) || !value) return {};
    // The reported length can include the terminating null, so trailing nulls are stripped.
    std::wstring text(value, length);
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
}

}  // namespace hostsim
