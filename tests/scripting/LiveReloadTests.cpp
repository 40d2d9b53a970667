// Which reload a burst of changes in the scripts folder asks for.
#include <gtest/gtest.h>

#include "scripting/U_LiveReload.h"

using scripting::PlanReload;
using scripting::TListedFile;

namespace {

TListedFile KindOf(const std::wstring& name) {
    if (name == L"a.js" || name == L"b.vbs") return TListedFile::Script;
    if (name == L"lib.js") return TListedFile::Library;
    if (name == L"off.js") return TListedFile::NotLoaded;
    if (name == L"notes.txt") return TListedFile::NotScript;
    return TListedFile::Unlisted;
}

struct PlanCase {
    const char* what;
    base::FolderChanges changes;
    bool all;
    std::vector<std::wstring> scripts;
};

TEST(LiveReload, PlanByWhatChanged) {
    const PlanCase cases[] = {
        {"changed scripts alone", {{}, {}, {L"a.js", L"b.vbs"}}, false, {L"a.js", L"b.vbs"}},
        {"a library: all", {{}, {}, {L"a.js", L"lib.js"}}, true, {}},
        {"a new script file: all", {{L"new.js"}, {}, {}}, true, {}},
        {"a removed script: all", {{}, {L"a.js"}, {}}, true, {}},
        {"a rename: all", {{L"c.js"}, {L"a.js"}, {}}, true, {}},
        {"other files: nothing", {{L"notes.txt"}, {L"notes.txt"}, {L"notes.txt"}}, false, {}},
        {"a script only listed: nothing", {{}, {}, {L"off.js"}}, false, {}},
        {"a changed file not loaded before (failed to list): all", {{}, {}, {L"x.js"}}, true, {}},
        {"a removed file never listed: nothing", {{}, {L"x.js"}, {}}, false, {}},
    };
    for (const PlanCase& c : cases) {
        const auto plan = PlanReload(c.changes, KindOf);
        EXPECT_EQ(plan.All, c.all) << c.what;
        EXPECT_EQ(plan.Scripts, c.scripts) << c.what;
    }
}

}  // namespace
