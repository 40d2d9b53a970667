#include "status/L_Filename.h"

#include "base/Handles.h"
#include "base/Text.h"
#include "base/WinError.h"

namespace vesp {
namespace {

constexpr std::wstring_view kLocalPrefix = L"\\\\?\\";
constexpr std::wstring_view kUncPrefix = L"\\\\?\\UNC\\";

bool StartsWith(std::wstring_view text, std::wstring_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool IsDriveAbsolute(std::wstring_view path) {
    return path.size() >= 3 && path[1] == L':' && path[2] == L'\\';
}

// The form that lifts the length limit, and what the prefix turns back into in the answer. Relative and already prefixed paths are left alone: the prefix turns off the
// system's normalisation, so a relative name behind it would not resolve.
struct Prefixed {
    std::wstring path;
    std::wstring_view restore;  // replaces the prefix in the answer
    size_t prefixLength = 0;
};

Prefixed AddPrefix(const std::wstring& path) {
    if (StartsWith(path, L"\\\\?\\") || StartsWith(path, L"\\\\.\\")) return {path, {}, 0};
    if (StartsWith(path, L"\\\\")) return {std::wstring(kUncPrefix) + path.substr(2), L"\\\\", kUncPrefix.size()};
    if (IsDriveAbsolute(path)) return {std::wstring(kLocalPrefix) + path, {}, kLocalPrefix.size()};
    return {path, {}, 0};
}

// Calls a "fill this buffer or tell me the size" function until the answer fits. Such functions
// return the length without the terminator on success and the needed size with it otherwise.
template <typename Call>
std::wstring FillBuffer(size_t initialSize, const wchar_t* context, Call call) {
    std::wstring buffer(initialSize, L'\0');
    // The needed size can change between calls when the file system changes under us.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const DWORD result = call(buffer.data(), static_cast<DWORD>(buffer.size()));
        if (result == 0) base::ThrowLastError(context);
        if (result < buffer.size()) {
            buffer.resize(result);
            return buffer;
        }
        buffer.assign(result, L'\0');
    }
    base::ThrowWinError(ERROR_INSUFFICIENT_BUFFER, context);
}

using GetLongPathNameWFn = DWORD(WINAPI*)(LPCWSTR, LPWSTR, DWORD);

GetLongPathNameWFn LongPathFunction() {
    const HMODULE kernel = base::CheckNotNull(GetModuleHandleW(L"kernel32.dll"), L"GetModuleHandleW");
    const FARPROC proc = base::CheckNotNull(GetProcAddress(kernel, "GetLongPathNameW"), L"GetProcAddress");
    return reinterpret_cast<GetLongPathNameWFn>(reinterpret_cast<void*>(proc));
}

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Length of the part of an 8-bit path that names a volume and is never resolved by listing:
// "C:\", "C:", "\", "\\server\share\", "\\?\UNC\server\share\"; 0 for a relative path. The other
// prefixed forms ("\\?\C:\", "\\.\Volume{...}\") have the shape of a share and end the same way.
size_t RootLength(const std::string& path) {
    auto afterComponents = [&path](size_t start, int components) {
        size_t pos = start;
        for (int i = 0; i < components; ++i) {
            const size_t slash = path.find('\\', pos);
            if (slash == std::string::npos) return path.size();
            pos = slash + 1;
        }
        return pos;
    };
    const std::string_view view(path);
    if (view.starts_with("\\\\?\\UNC\\") || view.starts_with("\\\\.\\UNC\\")) return afterComponents(8, 2);
    if (view.starts_with("\\\\")) return afterComponents(2, 2);
    if (view.starts_with("\\")) return 1;
    if (path.size() >= 2 && path[1] == ':') return path.size() > 2 && path[2] == '\\' ? 3 : 2;
    return 0;
}

// Same length and dot position as the name; FindFirstFileW also matches it against short names.
std::wstring PatternFor(const std::string& name) {
    std::wstring pattern(name.size(), L'?');
    if (const size_t dot = name.rfind('.'); dot != std::string::npos) pattern[dot] = L'.';
    return pattern;
}

// The ways the host may have turned the entry's name into 8-bit text.
bool NameMatches(const WIN32_FIND_DATAW& entry, const std::string& name) {
    if (entry.cAlternateFileName[0] != L'\0' && WideToAnsi(entry.cAlternateFileName, CP_ACP) == name) return true;
    if (WideToAnsi(entry.cFileName, CP_ACP) == name) return true;
    const std::string oem = WideToAnsi(entry.cFileName, CP_OEMCP);
    if (oem == name) return true;
    // The host's OEM text converted to ANSI once, then mistakenly once more.
    const std::string once = WideToAnsi(AnsiToWide(oem, CP_OEMCP), CP_ACP);
    if (once == name) return true;
    return WideToAnsi(AnsiToWide(once, CP_OEMCP), CP_ACP) == name;
}

}  // namespace

std::string ShortPath(const std::wstring& path) {
    const Prefixed prefixed = AddPrefix(path);
    std::wstring shortPath = FillBuffer(prefixed.path.size() + 1, L"GetShortPathNameW", [&](wchar_t* buffer, DWORD size) {
        return GetShortPathNameW(prefixed.path.c_str(), buffer, size);
    });
    if (prefixed.prefixLength > 0 && StartsWith(shortPath, prefixed.path.substr(0, prefixed.prefixLength)))
        shortPath.replace(0, prefixed.prefixLength, prefixed.restore);
    return WideToAnsi(shortPath, CP_ACP);
}

std::wstring LongPath(const std::wstring& path) {
    // Looked up at run time: the function is missing from the oldest systems.
    static const GetLongPathNameWFn getLongPathName = LongPathFunction();
    const DWORD needed = getLongPathName(path.c_str(), nullptr, 0);
    if (needed == 0) return path;
    std::wstring buffer(needed, L'\0');
    for (int attempt = 0; attempt < 4; ++attempt) {
        const DWORD result = getLongPathName(path.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
        // Gone since the size query: as if the first call had failed.
        if (result == 0) return path;
        if (result < buffer.size()) {
            buffer.resize(result);
            return buffer;
        }
        buffer.assign(result, L'\0');
    }
    base::ThrowWinError(ERROR_INSUFFICIENT_BUFFER, L"GetLongPathNameW");
}

std::wstring FullPath(const std::wstring& path, size_t* namePart) {
    // An offset, not a pointer: the buffer moves when the answer is returned.
    size_t nameOffset = std::wstring::npos;
    std::wstring full = FillBuffer(path.size() + 1, L"GetFullPathNameW", [&](wchar_t* buffer, DWORD size) {
        wchar_t* filePart = nullptr;
        const DWORD result = GetFullPathNameW(path.c_str(), size, buffer, &filePart);
        nameOffset = filePart ? static_cast<size_t>(filePart - buffer) : std::wstring::npos;
        return result;
    });
    if (namePart) *namePart = nameOffset < full.size() ? nameOffset : full.size();
    return full;
}

std::wstring AnsiToWide(std::string_view text, UINT codePage) { return base::ToWide(text, codePage); }

std::string WideToAnsi(std::wstring_view text, UINT codePage) { return base::ToNarrow(text, codePage); }

std::vector<std::wstring> FindFiles(const std::string& path, int16_t maxCount, bool addIfNone) {
    const std::wstring widePath = AnsiToWide(path, CP_ACP);
    if (Exists(widePath)) return {widePath};

    // The folder W, always ending in a backslash unless it is a bare drive or empty (the current
    // folder), and the name N to look for in it.
    std::wstring folder;
    std::string name;
    const size_t rootLength = RootLength(path);
    const size_t slash = path.rfind('\\');
    if (slash == std::string::npos || slash < rootLength) {
        folder = AnsiToWide(path.substr(0, rootLength), CP_ACP);
        name = path.substr(rootLength);
    } else {
        folder = FirstFile(path.substr(0, slash));
        if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
        name = path.substr(slash + 1);
    }
    // A path ending in a backslash names the folder itself.
    if (name.empty()) return {folder};

    const std::wstring pattern = folder + PatternFor(name);
    WIN32_FIND_DATAW entry{};
    base::UniqueFind find(FindFirstFileW(pattern.c_str(), &entry));
    if (!find) base::ThrowLastError(L"FindFirstFileW");

    std::vector<std::wstring> found;
    do {
        if (NameMatches(entry, name)) {
            found.push_back(folder + entry.cFileName);
            if (maxCount > 0 && found.size() >= static_cast<size_t>(maxCount)) break;
        }
        if (!FindNextFileW(find.get(), &entry)) {
            if (GetLastError() != ERROR_NO_MORE_FILES) base::ThrowLastError(L"FindNextFileW");
            break;
        }
    } while (true);

    if (found.empty() && addIfNone) found.push_back(folder + AnsiToWide(name, CP_ACP));
    return found;
}

std::wstring FirstFile(const std::string& path) { return FindFiles(path, 1, true).front(); }

}  // namespace vesp
