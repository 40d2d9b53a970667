// The floor for rubrant-classic's first title: the least a program must do to title a host window from a settings
// file that lists many folders. One read of the [Paths] section and of the Normal format, each with a buffer of the
// file's size; each folder named looked up in a listing of the folder above it, made once per such folder; for a
// folder that is there, one attribute query of its "vesp.dat"; for a folder that has one, the status read, the
// window's class asked, the format expanded (every "%item%" replaced, one pass, up to the 32,767 characters a
// title can usefully hold: a send of megabytes outlasts any time-out under Wine), the host version taken from
// QDL.EXE beside it and the title sent. Then it ends. Argument: the settings file.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

std::wstring Wide(const char* text, size_t length) {
    const int size = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), wide.data(), size);
    return wide;
}

std::wstring HostVersion(const std::wstring& exe) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
    if (size == 0) return L"Quandrel v?.??";
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoW(exe.c_str(), 0, size, block.data())) return L"Quandrel v?.??";
    auto query = [&](const wchar_t* name) {
        void* value = nullptr;
        UINT length = 0;
        const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        return VerQueryValueW(block.data(), path.c_str(), &value, &length) && value
                   ? std::wstring(static_cast<const wchar_t*>(value))
                   : std::wstring();
    };
    return query(L"FileDescription") + L" v" + query(L"FileVersion");
}

void Title(const std::wstring& folder, const std::wstring& format) {
    char record[523] = {};
    DWORD got = 0;
    HANDLE file = CreateFileW((folder + L"vesp.dat").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    ReadFile(file, record, sizeof record, &got, nullptr);
    CloseHandle(file);
    std::int32_t handle;
    std::memcpy(&handle, record + 2, 4);
    const HWND window = reinterpret_cast<HWND>(static_cast<LONG_PTR>(handle));
    wchar_t name[64] = L"";
    GetClassNameW(window, name, 64);
    if (std::wcscmp(name, L"ConsoleWindowClass") != 0) return;
    const std::wstring path = Wide(record + 11, strnlen(record + 11, 512));
    const std::wstring item = path.substr(path.find_last_of(L'\\') + 1);
    std::wstring title = L"[:] ";
    constexpr size_t kMaxTitle = 32767;
    for (size_t at = 0; title.size() < kMaxTitle;) {
        const size_t next = format.find(L"%item%", at);
        title.append(format, at, next == std::wstring::npos ? std::wstring::npos : next - at);
        if (next == std::wstring::npos) break;
        title += item;
        at = next + 6;
    }
    title += L" - " + HostVersion(folder + L"QDL.EXE");
    if (title.size() > kMaxTitle) title.resize(kMaxTitle);
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(title.c_str()), SMTO_BLOCK, 1000, &result);
}

std::wstring Upper(std::wstring text) {
    CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

// Whether the folder is there, from a listing of the folder above it, made once.
bool Listed(std::unordered_map<std::wstring, std::unordered_set<std::wstring>>& listings, const std::wstring& folder) {
    const size_t slash = folder.find_last_of(L'\\');
    if (slash == std::wstring::npos) return GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES;
    const std::wstring parent = folder.substr(0, slash);
    auto found = listings.find(parent);
    if (found == listings.end()) {
        found = listings.emplace(parent, std::unordered_set<std::wstring>()).first;
        WIN32_FIND_DATAW data{};
        const HANDLE find = FindFirstFileExW((parent + L"\\*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                             nullptr, FIND_FIRST_EX_LARGE_FETCH);
        if (find != INVALID_HANDLE_VALUE) {
            do found->second.insert(Upper(data.cFileName));
            while (FindNextFileW(find, &data));
            FindClose(find);
        }
    }
    return found->second.contains(Upper(folder.substr(slash + 1)));
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int) {
    std::wstring ini = commandLine;
    if (ini.size() >= 2 && ini.front() == L'"') ini = ini.substr(1, ini.size() - 2);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(ini.c_str(), GetFileExInfoStandard, &data)) return 1;
    std::vector<char> buffer(data.nFileSizeLow + 3);
    std::string file(ini.size() * 3, '\0');
    file.resize(static_cast<size_t>(
        WideCharToMultiByte(CP_ACP, 0, ini.c_str(), -1, file.data(), static_cast<int>(file.size()), nullptr, nullptr) - 1));
    const DWORD formatLength = GetPrivateProfileStringA("Formatting", "Normal", "", buffer.data(),
                                                        static_cast<DWORD>(buffer.size()), file.c_str());
    const std::wstring format = Wide(buffer.data(), formatLength);
    GetPrivateProfileSectionA("Paths", buffer.data(), static_cast<DWORD>(buffer.size()), file.c_str());
    std::unordered_map<std::wstring, std::unordered_set<std::wstring>> listings;
    for (size_t start = 0; buffer[start] != '\0';) {
        const size_t length = std::strlen(buffer.data() + start);
        const std::wstring folder = Wide(buffer.data() + start, length);
        start += length + 1;
        if (Listed(listings, folder) && GetFileAttributesW((folder + L"\\vesp.dat").c_str()) != INVALID_FILE_ATTRIBUTES)
            Title(folder + L"\\", format);
    }
    return 0;
}
