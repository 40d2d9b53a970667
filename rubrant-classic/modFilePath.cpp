#include "modFilePath.h"

#include <oleauto.h>

#include <algorithm>
#include <vector>

#include "base/Handles.h"
#include "base/modError.h"
#include "base/Paths.h"

// The upper-casing of the system's ordinal case-blind comparison, which file names are compared by; mingw
// declares it nowhere.
extern "C" __declspec(dllimport) WCHAR NTAPI RtlUpcaseUnicodeChar(WCHAR c);

namespace rubrant_classic {

namespace {

std::wstring NameKey(std::wstring name) {
    for (wchar_t& c : name) c = RtlUpcaseUnicodeChar(c);
    return name;
}

constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
constexpr std::wstring_view kLongUncPrefix = L"\\\\?\\UNC\\";

bool IsUnc(std::wstring_view path) { return path.starts_with(L"\\\\") && !path.starts_with(kLongPrefix); }
bool HasDrive(std::wstring_view path) { return path.size() >= 2 && path[1] == L':'; }

// The "\\?\" form lifts the 260-character limit; a UNC path needs "\\?\UNC\" there, and a relative
// path cannot take the prefix at all, so it is passed on as it is.
std::wstring ToLongForm(const std::wstring& path) {
    if (path.starts_with(kLongPrefix)) return path;
    if (IsUnc(path)) return std::wstring(kLongUncPrefix) + path.substr(2);
    if (path.size() >= 3 && HasDrive(path) && path[2] == L'\\') return std::wstring(kLongPrefix) + path;
    return path;
}

std::wstring FromLongForm(std::wstring path) {
    if (path.starts_with(kLongUncPrefix)) return L"\\\\" + path.substr(kLongUncPrefix.size());
    if (path.starts_with(kLongPrefix)) return path.substr(kLongPrefix.size());
    return path;
}

// Length of the part that is kept as written: "C:\", or "\\server\share\" of a UNC path.
size_t RootLength(const std::wstring& path) {
    if (HasDrive(path)) return path.size() >= 3 ? 3 : path.size();
    if (IsUnc(path)) {
        const size_t server = path.find(L'\\', 2);
        if (server == std::wstring::npos) return path.size();
        const size_t share = path.find(L'\\', server + 1);
        return share == std::wstring::npos ? path.size() : share + 1;
    }
    return 0;
}

std::wstring RebuildLongPath(const std::wstring& path) {
    const std::wstring plain = FromLongForm(path);
    const size_t root = RootLength(plain);
    std::wstring result = plain.substr(0, root);
    size_t start = root;
    while (start <= plain.size()) {
        size_t end = plain.find(L'\\', start);
        if (end == std::wstring::npos) end = plain.size();
        std::wstring component = plain.substr(start, end - start);
        // A wildcard would list some other entry; such a component cannot name one anyway.
        if (!component.empty() && component.find_first_of(L"*?") == std::wstring::npos) {
            WIN32_FIND_DATAW data{};
            base::UniqueFind find(FindFirstFileW(ToLongForm(result + component).c_str(), &data));
            if (find) component = data.cFileName;
        }
        result += component;
        if (end == plain.size()) break;
        result += L'\\';
        start = end + 1;
    }
    return result;
}

}  // namespace

std::wstring GetFullPath(const std::wstring& path) {
    std::vector<wchar_t> buffer(260);
    DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (length >= buffer.size()) {
        buffer.resize(length);
        length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    }
    if (length == 0 || length >= buffer.size()) base::RaiseApiError(0, L"GetFullPath");
    return std::wstring(buffer.data(), length);
}

std::wstring GetLongPath(const std::wstring& path) {
    // The "\\?\" form is needed only beyond the old length limit, and Wine hands any path that starts
    // with "\\" back unchanged; a short path is therefore asked as it is, and an unchanged answer
    // to the long form is rebuilt.
    const bool longForm = path.size() >= MAX_PATH || path.starts_with(kLongPrefix);
    const std::wstring query = longForm ? ToLongForm(path) : path;
    std::vector<wchar_t> buffer(260);
    for (int call = 0; call < 12; ++call) {
        const DWORD length = GetLongPathNameW(query.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) break;
        if (length < buffer.size()) {
            std::wstring answer(buffer.data(), length);
            if (longForm && answer == query) break;
            return FromLongForm(std::move(answer));
        }
        buffer.resize(length);
    }
    return RebuildLongPath(query);
}

std::wstring NormalizeFolder(const std::wstring& path) { return FolderNormalizer().Normalize(path).Folder; }

NormalizedFolder FolderNormalizer::Normalize(const std::wstring& path) {
    const std::wstring full = GetFullPath(path);
    NormalizedFolder result;
    // The system's long form of a path that does not exist costs as much as that of one that does (under Wine
    // about 0.5 ms, a directory listing per name); one attribute query tells which of the two it is.
    result.Exists = Exists(full);
    result.Folder = base::WithTrailingBackslash(result.Exists ? GetLongPath(full) : LongFormOfMissing(full));
    return result;
}

bool FolderNormalizer::Exists(const std::wstring& fullPath) {
    const auto query = [&] { return ::GetFileAttributesW(ToLongForm(fullPath).c_str()) != INVALID_FILE_ATTRIBUTES; };
    std::wstring path = FromLongForm(fullPath);
    const size_t root = RootLength(path);
    while (path.size() > root && path.back() == L'\\') path.pop_back();
    const size_t slash = path.rfind(L'\\');
    if (slash == std::wstring::npos || slash + 1 < root || slash + 1 == path.size()) return query();
    const std::wstring name = path.substr(slash + 1);
    // A short alias, a name the system trims, or a pattern: only the system's own answer is sure.
    if (name.find_first_of(L"~*?") != std::wstring::npos || name.back() == L'.' || name.back() == L' ') return query();
    auto& parent = parents_[path.substr(0, std::max(slash, root))];
    if (!parent.Listed) {
        if (++parent.Lines < kLinesBeforeListing) return query();
        parent.Listed = true;
        parent.Names.emplace();
        WIN32_FIND_DATAW data{};
        base::UniqueFind find(::FindFirstFileExW(ToLongForm(path.substr(0, slash + 1) + L"*").c_str(), FindExInfoBasic,
                                                 &data, FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
        if (find) {
            do parent.Names->insert(NameKey(data.cFileName));
            while (::FindNextFileW(find.get(), &data));
        } else if (const DWORD error = ::GetLastError(); error != ERROR_PATH_NOT_FOUND && error != ERROR_FILE_NOT_FOUND) {
            parent.Names.reset();  // not listable (access denied, say): each line is asked
        }
    }
    return parent.Names ? parent.Names->contains(NameKey(name)) : query();
}

std::wstring FolderNormalizer::LongFormOfMissing(const std::wstring& fullPath) {
    std::wstring path = FromLongForm(fullPath);
    const size_t root = RootLength(path);
    while (path.size() > root && path.back() == L'\\') path.pop_back();
    // Up from the path to the first folder above it that is remembered or exists, or to the root; the folders
    // passed on the way do not exist, and their names stay as written. The existing one is spelled from the
    // listings, as the system's failed answer for the whole path is rebuilt.
    std::vector<size_t> missingEnds;  // where each missing folder above the path ends, innermost first
    std::wstring base;
    size_t baseEnd = 0;
    for (size_t end = path.size();;) {
        const size_t slash = end > root ? path.rfind(L'\\', end - 1) : std::wstring::npos;
        if (slash == std::wstring::npos || slash < root) {
            baseEnd = std::min(root, path.size());
            base = path.substr(0, baseEnd);
            break;
        }
        const std::wstring parent = path.substr(0, slash);
        auto known = longForms_.find(parent);
        if (known == longForms_.end() && ::GetFileAttributesW(ToLongForm(parent).c_str()) != INVALID_FILE_ATTRIBUTES)
            known = longForms_.emplace(parent, RebuildLongPath(parent)).first;
        if (known != longForms_.end()) {
            base = known->second;
            baseEnd = slash;
            break;
        }
        missingEnds.push_back(slash);
        end = slash;
    }
    // Down again, remembering each missing folder's form for the paths that follow.
    for (auto end = missingEnds.rbegin(); end != missingEnds.rend(); ++end) {
        base.append(path, baseEnd, *end - baseEnd);
        baseEnd = *end;
        longForms_.emplace(path.substr(0, baseEnd), base);
    }
    return base.append(path, baseEnd);
}

std::optional<std::uint64_t> GetLastWriteTime(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(ToLongForm(path).c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    return (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
           data.ftLastWriteTime.dwLowDateTime;
}

std::optional<double> GetFileDateTime(const std::wstring& path) {
    if (path.find_first_of(L"*?") != std::wstring::npos) return std::nullopt;
    WIN32_FIND_DATAW data{};
    base::UniqueFind find(FindFirstFileW(path.c_str(), &data));
    if (!find) return std::nullopt;
    FILETIME local{};
    SYSTEMTIME time{};
    if (!FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) || !FileTimeToSystemTime(&local, &time))
        return std::nullopt;
    time.wMilliseconds = 0;
    double date = 0;
    if (!SystemTimeToVariantTime(&time, &date)) return std::nullopt;
    return date;
}

}  // namespace rubrant_classic
