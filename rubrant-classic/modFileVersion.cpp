#include "modFileVersion.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <optional>
#include <vector>

#include "base/LateLibrary.h"
#include "base/Text.h"

namespace rubrant_classic {

namespace {

// The two flavours of the version functions: the 8-bit ones, and the wide ones for a file that no 8-bit name
// reaches (a folder in another script on a volume without short names).
struct AnsiVersionApi {
    using Char = char;
    static DWORD Size(const std::string& path) {
        DWORD ignored = 0;
        return base::late::GetFileVersionInfoSizeA(path.c_str(), &ignored);
    }
    static bool Read(const std::string& path, std::vector<char>& block) {
        return base::late::GetFileVersionInfoA(path.c_str(), 0, static_cast<DWORD>(block.size()), block.data()) != FALSE;
    }
    static bool Query(const std::vector<char>& block, const std::string& query, void** value, UINT* length) {
        return base::late::VerQueryValueA(block.data(), query.c_str(), value, length) != FALSE;
    }
    static std::string Text(const char* text) { return text; }
    static std::wstring Wide(const char* value) { return base::ToWide(std::string_view(value, strnlen(value, 255)), CP_ACP); }
};

struct WideVersionApi {
    using Char = wchar_t;
    static DWORD Size(const std::wstring& path) {
        DWORD ignored = 0;
        return base::late::GetFileVersionInfoSizeW(path.c_str(), &ignored);
    }
    static bool Read(const std::wstring& path, std::vector<char>& block) {
        return base::late::GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(block.size()), block.data()) != FALSE;
    }
    static bool Query(const std::vector<char>& block, const std::wstring& query, void** value, UINT* length) {
        return base::late::VerQueryValueW(block.data(), query.c_str(), value, length) != FALSE;
    }
    static std::wstring Text(const char* text) { return base::ToWide(text, CP_ACP); }
    static std::wstring Wide(const wchar_t* value) { return std::wstring(value, wcsnlen(value, 255)); }
};

template <class Api>
FileVersionStrings ReadVersionStrings(const std::basic_string<typename Api::Char>& path) {
    using String = std::basic_string<typename Api::Char>;
    FileVersionStrings result;
    const DWORD size = Api::Size(path);
    if (size == 0) return result;
    std::vector<char> block(size);
    if (!Api::Read(path, block)) return result;
    void* translation = nullptr;
    UINT length = 0;
    if (!Api::Query(block, Api::Text("\\VarFileInfo\\Translation"), &translation, &length) || !translation ||
        length < 4)
        return result;
    WORD pair[2];
    std::memcpy(pair, translation, sizeof pair);
    char key[16];
    std::snprintf(key, sizeof key, "%08lX", (static_cast<unsigned long>(pair[0]) << 16) | pair[1]);
    const String prefix = Api::Text("\\StringFileInfo\\") + Api::Text(key) + Api::Text("\\");
    const auto query = [&](const char* name) -> std::wstring {
        void* value = nullptr;
        UINT valueLength = 0;
        if (!Api::Query(block, prefix + Api::Text(name), &value, &valueLength) || !value) return {};
        return Api::Wide(static_cast<const typename Api::Char*>(value));
    };

    result.Comments = query("Comments");
    result.CompanyName = query("CompanyName");
    result.FileDescription = query("FileDescription");
    result.FileVersion = query("FileVersion");
    result.InternalName = query("InternalName");
    result.LegalCopyright = query("LegalCopyright");
    result.LegalTrademarks = query("LegalTrademarks");
    result.OriginalFilename = query("OriginalFilename");
    result.PrivateBuild = query("PrivateBuild");
    result.ProductName = query("ProductName");
    result.ProductVersion = query("ProductVersion");
    result.SpecialBuild = query("SpecialBuild");
    result.Result = kVersionRead;
    return result;
}

// The path in the ANSI code page when the code page spells every character; nothing otherwise (an 8-bit path with
// stand-ins for the missing characters would name another file, or none).
std::optional<std::string> ExactAnsi(const std::wstring& path) {
    if (path.empty()) return std::string();
    BOOL lossy = FALSE;
    const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path.c_str(), static_cast<int>(path.size()),
                                           nullptr, 0, nullptr, &lossy);
    if (lossy || length <= 0) return std::nullopt;
    return base::ToNarrow(path, CP_ACP);
}

std::wstring ShortPath(const std::wstring& path) {
    std::wstring result(MAX_PATH, L'\0');
    DWORD length = GetShortPathNameW(path.c_str(), result.data(), static_cast<DWORD>(result.size()));
    if (length >= result.size()) {
        result.resize(length);
        length = GetShortPathNameW(path.c_str(), result.data(), length);
    }
    if (length == 0 || length >= result.size()) return {};
    result.resize(length);
    return result;
}

}  // namespace

FileVersionStrings GetFileVersionStrings(const std::wstring& file) {
    if (const auto path = ExactAnsi(file)) return ReadVersionStrings<AnsiVersionApi>(*path);
    // A folder named in another script still has a short alias of plain letters.
    const std::wstring shortPath = ShortPath(file);
    if (const auto path = shortPath.empty() ? std::nullopt : ExactAnsi(shortPath))
        return ReadVersionStrings<AnsiVersionApi>(*path);
    return ReadVersionStrings<WideVersionApi>(file);
}

}  // namespace rubrant_classic
