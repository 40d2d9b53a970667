#include "status/L_Filename.h"

#include "base/Handles.h"
#include "base/Text.h"
#include "base/WinError.h"
#include "status/L_PathParts.h"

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

namespace {

// The long names of the entries of folder that name may mean, in listing order; at most maxCount when above 0.
// A listing that finds nothing at all is an error.
std::vector<std::wstring> MatchingEntries(const std::wstring& folder, const std::string& name, int16_t maxCount) {
    const std::wstring pattern = folder + PatternFor(name);
    WIN32_FIND_DATAW entry{};
    base::UniqueFind find(FindFirstFileW(pattern.c_str(), &entry));
    if (!find) base::ThrowLastError(L"FindFirstFileW");

    std::vector<std::wstring> found;
    do {
        if (NameMatches(entry, name)) {
            found.emplace_back(entry.cFileName);
            if (maxCount > 0 && found.size() >= static_cast<size_t>(maxCount)) break;
        }
        if (!FindNextFileW(find.get(), &entry)) {
            if (GetLastError() != ERROR_NO_MORE_FILES) base::ThrowLastError(L"FindNextFileW");
            break;
        }
    } while (true);
    return found;
}

}  // namespace

std::vector<std::wstring> FindFiles(const std::string& path, int16_t maxCount, bool addIfNone) {
    const std::wstring widePath = AnsiToWide(path, CP_ACP);
    if (Exists(widePath)) return {widePath};
    const PathParts parts = SplitPath(path);
    // The volume part alone names itself.
    if (parts.Count() == 0) return {widePath};

    // Each folder of the path is its first match in the folder above it, from the deepest one that exists as
    // written down to the name: one pass, with no step per part on the stack. Below a folder that matched
    // nothing the next listing fails, so a path costs at most one listing per folder that really exists.
    const size_t last = parts.Count() - 1;
    const size_t existing = DeepestExisting(last, [&](size_t level) {
        return Exists(AnsiToWide(std::string_view(path).substr(0, parts.Ends[level - 1]), CP_ACP));
    });
    // The folder W of the part being resolved: the volume part as it is for the first part; otherwise the resolved
    // folder above with a backslash.
    std::wstring folder = AnsiToWide(std::string_view(path).substr(0, existing == 0 ? parts.RootLength
                                                                                    : parts.Ends[existing - 1]),
                                     CP_ACP);
    for (size_t k = existing;; ++k) {
        if (k > 0 && !folder.empty() && folder.back() != L'\\') folder += L'\\';
        const std::string name = path.substr(parts.Start(k), parts.Ends[k] - parts.Start(k));
        // An empty part names the folder itself.
        if (name.empty()) {
            if (k == last) return {folder};
            continue;
        }
        if (k == last) {
            std::vector<std::wstring> found = MatchingEntries(folder, name, maxCount);
            for (std::wstring& entry : found) entry.insert(0, folder);
            if (found.empty() && addIfNone) found.push_back(folder + AnsiToWide(name, CP_ACP));
            return found;
        }
        const std::vector<std::wstring> found = MatchingEntries(folder, name, 1);
        folder += found.empty() ? AnsiToWide(name, CP_ACP) : found.front();
    }
}

std::wstring FirstFile(const std::string& path) { return FindFiles(path, 1, true).front(); }

}  // namespace vesp
