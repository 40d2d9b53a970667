// The window's link to the real engine: scripts in the real Script Control, the status from a
// stand-in component, and the form on top of both.
#include <windows.h>
#include <commctrl.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/scripting/FakeVesp.h"
#include "tests/support/TestSupport.h"
#include "base/Com.h"
#include "corvel/F_Main.h"
#include "corvel/Resource.h"
#include "corvel/ScriptHostLink.h"

namespace {

using namespace testing_support;
using corvel::ScriptRef;
using corvel::TScriptInfo;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct TLogLine {
    ScriptRef Script;
    std::wstring Text;
    unsigned Level;
};

class CorvelLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
        ::InitCommonControlsEx(&controls);
        scripts_ = folder_.MakeFolder(L"Scripts");
        vesp_.Live.SequenceNumber = 1;
        vesp_.Live.QuandHWND = 0x1234;
        Write(L"a_lib.js", "function twice(x) { return 2 * x; }\r\nfunction half(x) { return x / 2; }\r\n");
        Write(L"keys.js",
              "Script.RegisterCommand(\"say it\");\r\nScript.RegisterCommand(\"hello\");\r\n"
              "WriteLine(\"loaded \" + twice(21));\r\nfunction onKeyPress(k, alt) {}\r\n");
        Write(L"alt.vbs",
              "Script.RegisterKey 65, True\r\nSub onKeyPress(k, alt)\r\nEnd Sub\r\nSub onUpdate(vesp)\r\nEnd Sub\r\n");
    }

    void Write(const std::wstring& name, const std::string& text) { WriteFileBytes(scripts_ / name, text); }

    std::unique_ptr<corvel::TEngineLink> Link() {
        auto link = corvel::CreateScriptHostLink(scripts_.wstring() + L"\\", vesp_.Publish());
        link->OnLog = [this](ScriptRef script, const std::wstring& text, unsigned char level, int) {
            log_.push_back({script, text, level});
        };
        return link;
    }

    const TScriptInfo* Named(const corvel::TEngineLink& link, const std::wstring& name,
                             std::vector<TScriptInfo>& described) {
        described.clear();
        for (ScriptRef script : link.Items()) described.push_back(link.Describe(script));
        for (const auto& info : described)
            if (info.Name == name) return &info;
        return nullptr;
    }

    TempFolder folder_;
    std::filesystem::path scripts_;
    base::ComInit com_{COINIT_APARTMENTTHREADED};
    scripting_tests::FakeVesp vesp_;
    std::vector<TLogLine> log_;
};

TEST_F(CorvelLinkTest, DescribesLibrariesFirstWithWhatEachScriptOffers) {
    auto link = Link();
    link->SetActive(true);
    std::vector<TScriptInfo> all;
    ASSERT_NE(Named(*link, L"a_lib.js", all), nullptr);
    EXPECT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].Name, L"a_lib.js") << "libraries first";

    const TScriptInfo& library = *Named(*link, L"a_lib.js", all);
    EXPECT_TRUE(library.IsLibrary);
    EXPECT_EQ(library.Language, L"JScript");
    EXPECT_THAT(library.Procedures, ElementsAre(L"twice", L"half"));

    const TScriptInfo keys = *Named(*link, L"keys.js", all);
    EXPECT_FALSE(keys.IsLibrary);
    EXPECT_THAT(keys.Commands, ElementsAre(L"say it", L"hello"));
    EXPECT_THAT(keys.Keys, IsEmpty());
    EXPECT_TRUE(keys.HandlesEveryKey);
    EXPECT_FALSE(keys.HasUpdate);
    EXPECT_EQ(keys.Output, L"loaded 42\r\n");
    EXPECT_NE(keys.Code.find(L"onKeyPress"), std::wstring::npos);

    const TScriptInfo alt = *Named(*link, L"alt.vbs", all);
    EXPECT_EQ(alt.Language, L"VBScript");
    EXPECT_THAT(alt.Keys, ElementsAre(L"Alt-A"));
    EXPECT_FALSE(alt.HandlesEveryKey);
    EXPECT_TRUE(alt.HasUpdate);

    const ScriptRef altRef = link->Items()[2];
    link->SetEnabled(altRef, false);
    EXPECT_FALSE(link->Describe(altRef).Enabled);
    EXPECT_EQ(link->GetScriptLanguage(L"x.vbs"), L"VBScript");
    EXPECT_EQ(link->GetScriptLanguage(L"x.txt"), L"");

    const corvel::TStatusFields status = link->ReadStatus();
    EXPECT_EQ(status.QuandHWND, 0x1234);
    EXPECT_EQ(status.QuandScreenStatus, 'n');
}

TEST_F(CorvelLinkTest, ACompileErrorNamesTheScriptAsSenderAtLevelZero) {
    Write(L"broken.js", "function onUpdate(vesp) {\r\n");
    auto link = Link();
    link->LoadAll();
    ScriptRef broken = nullptr;
    for (ScriptRef script : link->Items())
        if (link->Describe(script).Name == L"broken.js") broken = script;
    ASSERT_NE(broken, nullptr);
    const auto error = std::find_if(log_.begin(), log_.end(), [](const TLogLine& l) { return l.Level == 0; });
    ASSERT_NE(error, log_.end());
    EXPECT_EQ(error->Script, broken);
    EXPECT_NE(error->Text.find(L"on line"), std::wstring::npos) << Narrow(error->Text);
    // Messages of the manager and the poller carry no script.
    EXPECT_EQ(log_.front().Script, nullptr);
}

TEST_F(CorvelLinkTest, TheWindowFollowsTheRealEngine) {
    // Global code that counts its runs, and a script that does not compile: at start every script
    // is loaded once, and the one that failed is selected once it is listed.
    // (No top-level variable holds the file: Wine's JScript faults listing such a script's procedures.)
    Write(L"counted.js", "(function () { var f = FSO.OpenTextFile(Script.Filename + \".runs\", 8, true);\r\n"
                         "f.Write(\"x\"); f.Close(); })();\r\nfunction onUpdate(v) {}\r\n");
    Write(L"zbroken.js", "function onUpdate(v) {\r\n");
    corvel::TfrmMain::TOptions options;
    options.ProgramFolder = folder_.path().wstring();
    options.EndsProgram = false;
    options.CreateEngine = [this](const std::wstring& folder) {
        return corvel::CreateScriptHostLink(folder, vesp_.Publish());
    };
    corvel::TfrmMain form(std::move(options));
    EXPECT_EQ(ListView_GetItemCount(form.lsvScripts()), form.GroupView() ? 5 : 7);
    EXPECT_EQ(testing_support::ReadFileBytes(folder_ / L"Scripts\\counted.js.runs"), "x") << "global code ran again";
    const auto selectedName = [&] {
        const int selected = ListView_GetNextItem(form.lsvScripts(), -1, LVNI_SELECTED);
        const corvel::ScriptRef script = form.ScriptOfItem(selected);
        return script ? form.Engine().Describe(script).Name : std::wstring();
    };
    EXPECT_EQ(selectedName(), L"zbroken.js");

    // A new status reaches the status list through the engine's own event.
    vesp_.Live.NewFilename = L"C:\\work\\new.txt";
    vesp_.NewStatus('@');
    EXPECT_TRUE(WaitUntil([&] {
        wchar_t text[256] = L"";
        ListView_GetItemText(form.lsvStatus(), 7, 1, text, 256);
        return std::wstring(text) == L"C:\\work\\new.txt";
    }));

    // Refresh with a file that no longer compiles: reloaded once, the error is logged and that
    // script is selected.
    Write(L"keys.js", "function onKeyPress(k, alt) {\r\n");
    form.Execute(IDM_FILE_REFRESH);
    EXPECT_EQ(testing_support::ReadFileBytes(folder_ / L"Scripts\\counted.js.runs"), "xx");
    EXPECT_EQ(ListView_GetSelectedCount(form.lsvScripts()), 1u);
    EXPECT_EQ(selectedName(), L"zbroken.js") << "the last script that failed";
    // One compile error at start, two at the refresh: none is reported twice. The log catches up
    // once the call has returned to the message loop.
    const auto errors = [&] {
        int found = 0;
        const auto count = ::SendMessageW(form.lbxLog(), LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            std::wstring line(static_cast<size_t>(::SendMessageW(form.lbxLog(), LB_GETTEXTLEN, i, 0)), L'\0');
            ::SendMessageW(form.lbxLog(), LB_GETTEXT, i, reinterpret_cast<LPARAM>(line.data()));
            if (line.find(L"on line") != std::wstring::npos) ++found;
        }
        return found;
    };
    EXPECT_TRUE(WaitUntil([&] { return errors() >= 3; }));
    EXPECT_EQ(errors(), 3);
}

}  // namespace
