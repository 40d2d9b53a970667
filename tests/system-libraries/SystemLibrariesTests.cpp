// Every system library that is not a known DLL comes from the system folder: the shipped files link none (the
// loader would look for it beside the program before any code of the program runs), and each program, started
// beside planted libraries of those names under Wine with Windows' search order for them
// (WINEDLLOVERRIDES=version,winmm=n,b, set for these tests in CMakeLists.txt), starts, works, and loads none of
// them. A control program that loads the library by name shows the plant taking effect.
// Wine's own user32 links the version library (Windows' user32, a known DLL, links no such library), so under
// the override a version.dll beside a program with windows is bound by Wine at start, before any code of the
// program runs, and breaks it. The programs are therefore started beside a planted winmm.dll (the script
// hosts load the multimedia library late, Corvel and Corveltray through vespcom.dll's hosts too), and the late
// version functions are shown with a console program beside a planted version.dll.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/support/HostSim.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// Mapped by Windows from its own list at every start, whatever lies beside a program; ntdll is always first.
const std::set<std::string> kKnownLibraries = {
    "advapi32.dll", "clbcatq.dll", "combase.dll", "comdlg32.dll", "coml2.dll",  "gdi32.dll",   "gdiplus.dll",
    "imagehlp.dll", "imm32.dll",   "kernel32.dll", "msctf.dll",   "msvcrt.dll", "normaliz.dll", "nsi.dll",
    "ntdll.dll",    "ole32.dll",   "oleaut32.dll", "psapi.dll",   "rpcrt4.dll", "sechost.dll",  "setupapi.dll",
    "shcore.dll",   "shell32.dll", "shlwapi.dll",  "user32.dll",  "wldap32.dll", "ws2_32.dll"};

const std::vector<std::wstring> kShippedFiles = {L"Rubrant.exe", L"rubrant-classic.exe", L"Corvel.exe",
                                                 L"Corveltray.exe", L"Orbinet.exe", L"vespcom.dll", L"vesptool.exe"};

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The libraries named in a PE file's import table, read from the file.
std::vector<std::string> ImportedLibraries(const fs::path& file) {
    const std::string image = ReadFileBytes(file);
    const auto at = [&](size_t offset, size_t size) {
        if (offset + size > image.size()) throw std::runtime_error("truncated image");
        return image.data() + offset;
    };
    IMAGE_DOS_HEADER dos;
    std::memcpy(&dos, at(0, sizeof dos), sizeof dos);
    const size_t nt = static_cast<size_t>(dos.e_lfanew);
    IMAGE_FILE_HEADER header;
    std::memcpy(&header, at(nt + 4, sizeof header), sizeof header);
    const size_t optional = nt + 4 + sizeof header;
    WORD magic;
    std::memcpy(&magic, at(optional, 2), 2);
    const size_t directories = optional + (magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC
                                               ? offsetof(IMAGE_OPTIONAL_HEADER64, DataDirectory)
                                               : offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory));
    IMAGE_DATA_DIRECTORY imports;
    std::memcpy(&imports, at(directories + IMAGE_DIRECTORY_ENTRY_IMPORT * sizeof imports, sizeof imports), sizeof imports);
    std::vector<IMAGE_SECTION_HEADER> sections(header.NumberOfSections);
    std::memcpy(sections.data(), at(optional + header.SizeOfOptionalHeader, sections.size() * sizeof(IMAGE_SECTION_HEADER)),
                sections.size() * sizeof(IMAGE_SECTION_HEADER));
    const auto fileOffset = [&](DWORD rva) -> size_t {
        for (const auto& s : sections)
            if (rva >= s.VirtualAddress && rva < s.VirtualAddress + std::max(s.Misc.VirtualSize, s.SizeOfRawData))
                return rva - s.VirtualAddress + s.PointerToRawData;
        throw std::runtime_error("address outside the sections");
    };
    std::vector<std::string> names;
    if (imports.VirtualAddress == 0) return names;
    for (size_t entry = fileOffset(imports.VirtualAddress);; entry += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        IMAGE_IMPORT_DESCRIPTOR descriptor;
        std::memcpy(&descriptor, at(entry, sizeof descriptor), sizeof descriptor);
        if (descriptor.Name == 0) break;
        names.emplace_back(at(fileOffset(descriptor.Name), 1));
    }
    return names;
}

// Whether the program's manifest binds the common controls to their side-by-side assembly, which Windows
// takes from its own store, never from beside the program.
bool ManifestBindsCommonControls(const fs::path& file) {
    base::UniqueHmodule module(LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    if (!module) return false;
    const HRSRC resource = FindResourceW(module.get(), MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
    if (!resource) return false;
    const HGLOBAL loaded = LoadResource(module.get(), resource);
    const char* text = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    return text && std::string(text, SizeofResource(module.get(), resource)).find("Microsoft.Windows.Common-Controls") !=
                       std::string::npos;
}

TEST(SystemLibraries, TheShippedFilesLinkOnlyKnownLibraries) {
    for (const std::wstring& name : kShippedFiles) {
        SCOPED_TRACE(Narrow(name));
        const fs::path file = ProgramPath(name);
        const std::vector<std::string> imports = ImportedLibraries(file);
        EXPECT_FALSE(imports.empty());
        for (const std::string& library : imports) {
            const std::string lower = Lower(library);
            if (kKnownLibraries.contains(lower)) continue;
            if (lower == "comctl32.dll" && ManifestBindsCommonControls(file)) continue;
            ADD_FAILURE() << "links " << library << ", which Windows would look for beside the program first";
        }
    }
}

// The folder of a program copied beside the planted libraries, with the override that gives Windows' order.
class Planted : public ::testing::Test {
protected:
    void Plant(std::initializer_list<const wchar_t*> libraries) const {
        for (const wchar_t* library : libraries) fs::copy_file(BinFolder() / L"planted" / library, app_ / library);
    }
    void Copy(std::initializer_list<const wchar_t*> files) const {
        for (const wchar_t* file : files) fs::copy_file(ProgramPath(file), app_ / file);
    }
    std::unique_ptr<ChildProcess> Start(const std::wstring& exe, const std::wstring& arguments = L"") const {
        return std::make_unique<ChildProcess>(app_ / exe, arguments);
    }
    std::string Loaded() const {
        const fs::path record = app_ / L"loaded.txt";
        if (!fs::exists(record)) return {};
        const std::string bytes = ReadFileBytes(record);
        return Narrow(std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t)));
    }

    TempFolder temp_;  // first: the programs and hosts below share its TEMP, so they see only each other
    fs::path app_ = temp_.MakeFolder(L"app");
};

// The plant takes effect for a load by name, and the late version functions do not take it.
TEST_F(Planted, ALoadByNameTakesThePlantAndTheLateVersionFunctionsDoNot) {
    Plant({L"version.dll", L"winmm.dll"});
    fs::copy_file(BinFolder() / L"planted" / L"planted_control.exe", app_ / L"planted_control.exe");
    const fs::path versioned = ProgramPath(L"QDL.EXE");
    EXPECT_EQ(Start(L"planted_control.exe", L"late \"" + versioned.wstring() + L"\"")->WaitForExit(), std::optional<DWORD>(0));
    EXPECT_EQ(Loaded(), "");
    EXPECT_EQ(Start(L"planted_control.exe", L"plain")->WaitForExit(), std::optional<DWORD>(0));
    EXPECT_NE(Loaded().find("version "), std::string::npos) << "the plant does not take effect: the other cases prove nothing";
}

// Each program, with what shows it at work.
struct ProgramCase {
    const char* name;
    std::function<void(Planted&, const fs::path& temp, const fs::path& app)> run;
};

class PlantedPrograms : public Planted, public ::testing::WithParamInterface<ProgramCase> {
public:
    using Planted::Copy;
    using Planted::Plant;
    using Planted::Start;
};

bool TitleStartsWith(HostSim& host, const std::wstring& start) {
    // The first status a title changer sees may be only its starting point: a new one is written until it shows.
    return WaitUntil([&] {
        host.Status("file=C:\\planted\\item.txt");
        return WaitUntil([&] { return host.Title().rfind(start, 0) == 0; }, 1s);
    }, 60s);
}

void ExpectEval(HostSim& host, const std::string& command, char code, const std::string& text) {
    const auto reply = FirstAnswer(host, command, 60s);
    ASSERT_TRUE(reply) << command << ": no answer";
    EXPECT_EQ(reply->code, code);
    if (!text.empty()) EXPECT_EQ(reply->text, text);
}

// A script host with the status component beside it and no scripts, answering an eval.
ProgramCase ScriptHostCase(const char* name, const wchar_t* exe, std::string command, char code, std::string text) {
    return {name, [=](Planted& t, const fs::path& temp, const fs::path& app) {
                auto& test = static_cast<PlantedPrograms&>(t);
                test.Copy({exe, L"vespcom.dll"});
                fs::create_directories(app / L"Scripts");
                HostSim host(temp / L"host");
                auto program = test.Start(exe);
                ExpectEval(host, command, code, text);
            }};
}

TEST_P(PlantedPrograms, StartAndWorkWithoutLoadingThem) {
    Plant({L"winmm.dll"});
    GetParam().run(*this, temp_.path(), app_);
    EXPECT_EQ(Loaded(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Programs, PlantedPrograms,
    ::testing::Values(
        ProgramCase{"Rubrant",
                    [](Planted& t, const fs::path& temp, const fs::path&) {
                        auto& test = static_cast<PlantedPrograms&>(t);
                        test.Copy({L"Rubrant.exe"});
                        HostSim host(temp / L"host");
                        auto program = test.Start(L"Rubrant.exe");
                        EXPECT_TRUE(TitleStartsWith(host, L"C:\\planted\\item.txt"));
                    }},
        ProgramCase{"RubrantClassic",
                    [](Planted& t, const fs::path& temp, const fs::path& app) {
                        auto& test = static_cast<PlantedPrograms&>(t);
                        test.Copy({L"rubrant-classic.exe"});
                        HostSim host(temp / L"host");
                        WriteFileBytes(app / L"rubrant-classic.ini", "[General]\r\nInterval=100\r\n[Formatting]\r\nNormal=%item%\r\n[Paths]\r\n" +
                                                                         Narrow(host.folder().wstring()) + "\r\n");
                        auto program = test.Start(L"rubrant-classic.exe");
                        EXPECT_TRUE(TitleStartsWith(host, L"[:] item.txt - Quandrel v3.70"));
                    }},
        ScriptHostCase("Corvel", L"Corvel.exe", "seval JScript 6*7", 's', "42"),
        ScriptHostCase("Corveltray", L"Corveltray.exe", "seval JScript 6*7", 's', "42"),
        ScriptHostCase("Orbinet", L"Orbinet.exe", "eval JScript 6*7", 'T', ""),
        ProgramCase{"Vesptool",
                    [](Planted& t, const fs::path& temp, const fs::path&) {
                        auto& test = static_cast<PlantedPrograms&>(t);
                        test.Copy({L"vesptool.exe"});
                        test.Plant({L"version.dll"});  // a console program: nothing of Wine's binds it
                        HostSim host(temp / L"host");
                        auto program = test.Start(L"vesptool.exe", L"decode \"" + host.statusPath().wstring() + L"\"");
                        EXPECT_EQ(program->WaitForExit(), std::optional<DWORD>(0));
                    }}),
    [](const ::testing::TestParamInfo<ProgramCase>& info) { return std::string(info.param.name); });

}  // namespace
