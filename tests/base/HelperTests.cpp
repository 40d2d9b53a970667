#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "tests/support/TestSupport.h"
#include "base/Gdi.h"
#include "base/ImageList.h"
#include "base/Memory.h"
#include "base/Module.h"
#include "base/Ole.h"
#include "base/Paths.h"
#include "base/VersionResource.h"
#include "base/WinError.h"
#include "tests/base/ErrorCode.h"
#include "base/Window.h"

using namespace base;
using Temp = testing_support::TempFolder;

namespace {

// Sets an environment variable for one scope.
class ScopedVariable {
public:
    // Keeps the pointer to the name and not a copy, so the name must outlive the object; a string
    // literal does.
    ScopedVariable(const wchar_t* name, const std::wstring& value) : name_(name) {
        // Windows limits a variable to 32767 characters, so this buffer holds any value together
        // with its terminator.
        wchar_t old[32768];
        const DWORD length = GetEnvironmentVariableW(name, old, 32768);
        // A length of 0 counts as not set, and the destructor then removes the variable.
        had_ = length > 0;
        if (had_) old_.assign(old, length);
        SetEnvironmentVariableW(name, value.c_str());
    }
    // A null value deletes the variable, which differs from setting it to an empty string.
    ~ScopedVariable() { SetEnvironmentVariableW(name_, had_ ? old_.c_str() : nullptr); }

private:
    const wchar_t* name_;
    bool had_;
    std::wstring old_;
};

}  // namespace

TEST(Paths, TheTemporaryFolderEndsInABackslash) {
    Temp temp;
    EXPECT_EQ(base::TempFolder(), temp.path().wstring() + L"\\");
    // The system's answer keeps the form it was given; the backslash is added where it lacks.
    ScopedVariable tmp(L"TMP", L"C:\\Quand Temp");
    // Since tmp is declared after temp it is destroyed first, so the old value is back before the
    // temporary folder object goes.
    EXPECT_EQ(base::TempFolder(), L"C:\\Quand Temp\\");
}

TEST(Paths, PartsOfAPathWithEitherSeparator) {
    struct Case {
        const wchar_t* path;
        const wchar_t* withBackslash;
        const wchar_t* fileName;
        const wchar_t* folder;
    };
    const Case cases[] = {
        {L"C:\\Quand\\Corvel.exe", L"C:\\Quand\\Corvel.exe\\", L"Corvel.exe", L"C:\\Quand\\"},
        {L"C:\\Quand\\", L"C:\\Quand\\", L"", L"C:\\Quand\\"},
        {L"C:/Quand/a.js", L"C:/Quand/a.js\\", L"a.js", L"C:/Quand/"},
        {L"C:/Quand/", L"C:/Quand/", L"", L"C:/Quand/"},
        {L"a.js", L"a.js\\", L"a.js", L""},
        {L"", L"", L"", L""},  // the current folder stays the current folder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << testing_support::Narrow(c.path));
        EXPECT_EQ(base::WithTrailingBackslash(c.path), c.withBackslash);
        EXPECT_EQ(base::FileNamePart(c.path), c.fileName);
        EXPECT_EQ(base::FolderPart(c.path), c.folder);
    }
    EXPECT_EQ(base::ProgramName(), L"base_tests");
}

TEST(WindowInfo, TextAndClassNameOfAnyWindow) {
    class Plain : public Window {
    public:
        // Destroys the window while the object is still a Plain; the base destructor would run too
        // late for overrides of this class.
        ~Plain() override { Destroy(); }
    };
    Plain window;
    // 5 + 1000 = 1005 characters, with one outside ASCII, so a short fixed buffer or a narrow
    // conversion would show up as a difference.
    const std::wstring title = L"Caf\u00E9 " + std::wstring(1000, L't');
    window.Create(L"QuandBaseInfo", title.c_str(), WS_OVERLAPPEDWINDOW, 0, nullptr);
    EXPECT_EQ(WindowText(window.hwnd()), title);
    EXPECT_EQ(ClassName(window.hwnd()), L"QuandBaseInfo");
    SetWindowTextW(window.hwnd(), L"");
    EXPECT_EQ(WindowText(window.hwnd()), L"");
    // The handle is copied before Destroy because the last two checks need the value of a window
    // that no longer exists. Both helpers then answer with an empty string.
    const HWND gone = window.hwnd();
    window.Destroy();
    EXPECT_EQ(WindowText(gone), L"");
    EXPECT_EQ(ClassName(gone), L"");
}

TEST(VersionResource, ReadsTheFirstTranslationAndTheFixedVersion) {
    // The test program reads its own resource, so the expected values below must match the version
    // block linked into it.
    const auto own = VersionResource::Read(ModulePath());
    ASSERT_TRUE(own);
    EXPECT_EQ(own->String(L"FileVersion"), L"2.5.7.11");
    EXPECT_EQ(own->String(L"LegalCopyright"), L"(c) Base Makers");
    EXPECT_EQ(own->String(L"Comments"), L"");
    // The fixed version comes as four 16-bit numbers, most significant first, and is independent
    // of the translated strings.
    EXPECT_EQ(own->FileVersion(), (std::array<std::uint16_t, 4>{2, 5, 7, 11}));

    // A folder the ANSI code page cannot spell is read through the wide calls all the same.
    Temp temp;
    const std::filesystem::path copy = temp.MakeFolder(L"\u4E2D\u6587") / L"copy.exe";
    std::filesystem::copy_file(ModulePath(), copy);
    const auto copied = VersionResource::Read(copy.wstring());
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->String(L"FileVersion"), L"2.5.7.11");

    // A file without a version resource and a file that does not exist give the same empty result;
    // neither raises.
    testing_support::WriteFileBytes(temp / L"plain.exe", std::string(4096, 'x'));
    EXPECT_FALSE(VersionResource::Read((temp / L"plain.exe").wstring()));
    EXPECT_FALSE(VersionResource::Read((temp / L"missing.exe").wstring()));
}

TEST(Memory, GlobalTextAndTaskMemory) {
    const UniqueGlobal text = GlobalText(L"line 1\r\nline 2");
    {
        // The inner scope unlocks the block before text frees it at the end of the test.
        GlobalLockGuard lock(text.get());
        EXPECT_STREQ(lock.as<wchar_t>(), L"line 1\r\nline 2");
        // 6 + 2 + 6 characters and the terminator make 15. The system may round a block up, hence
        // "at least".
        EXPECT_GE(lock.size(), 15 * sizeof(wchar_t));
    }
    EXPECT_NE(ErrorCodeOf([] { GlobalLockGuard lock(nullptr); }), 0u);

    CoTaskMem<wchar_t> name;
    // put() hands out the address the call writes to, and name then owns the string.
    ASSERT_EQ(StringFromCLSID(CLSID_NULL, name.put()), S_OK);
    EXPECT_STREQ(name.get(), L"{00000000-0000-0000-0000-000000000000}");
    // The move leaves the source empty, so the string is freed once.
    CoTaskMem<wchar_t> moved(std::move(name));
    EXPECT_FALSE(name);
    EXPECT_TRUE(moved);
}

TEST(Gdi, SelectedObjectsGoBackAndImageListsOwnCopies) {
    WindowDc screen(nullptr);
    UniqueDc memory(CreateCompatibleDC(screen.get()));
    ASSERT_TRUE(memory);
    // Remembers the font the new context starts with, to compare after the selection has ended.
    const HGDIOBJ before = GetCurrentObject(memory.get(), OBJ_FONT);
    // Declared outside the inner scope, so the font is out of the context again before it is
    // deleted.
    const UniqueGdi font = CreateFontForDpi(L"Courier New", -12, kDesignDpi);
    {
        SelectedObject selected(memory.get(), font.get());
        EXPECT_EQ(GetCurrentObject(memory.get(), OBJ_FONT), font.get());
    }
    EXPECT_EQ(GetCurrentObject(memory.get(), OBJ_FONT), before);

    ImageList images(16, 16);
    // AddIcon answers with the zero-based index of the new picture. The icons loaded here are
    // shared system ones and need no DestroyIcon.
    EXPECT_EQ(images.AddIcon(LoadIconW(nullptr, IDI_APPLICATION)), 0);
    EXPECT_EQ(images.AddIcon(LoadIconW(nullptr, IDI_WARNING)), 1);
    EXPECT_EQ(images.Count(), 2);
    EXPECT_TRUE(images.Icon(1));
    EXPECT_THROW(images.AddIcon(nullptr), WinError);

    const UniqueGdi picture = BitmapFromIcon(LoadIconW(nullptr, IDI_APPLICATION), 16, 16);
    BITMAP info{};
    ASSERT_TRUE(GetObjectW(picture.get(), sizeof(info), &info));
    EXPECT_EQ(info.bmWidth, 16);
    EXPECT_EQ(info.bmBitsPixel, 32);
}

TEST(Ole, TheGuardUninitialisesOnlyWhatItInitialised) {
    // Apartment state belongs to a thread, so a fresh one starts with nothing initialised.
    std::thread([] {
        {
            OleInit outer;
            OleInit inner;  // already initialised: counted, and undone in turn
            // OLE put the thread in a single-threaded apartment, so the other model is refused. A
            // refused call adds nothing to the count and needs no CoUninitialize.
            EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
        }
        // Everything undone: the thread may now join the multithreaded apartment, after which OLE refuses.
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        // The constructor throws, so no destructor runs and the successful call above remains the
        // only one to undo.
        EXPECT_EQ(ErrorCodeOf([] { OleInit refused; }), static_cast<DWORD>(RPC_E_CHANGED_MODE));
        CoUninitialize();
    }).join();
}
