// Telling why a component beside the program could not be created.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "base/ComponentFile.h"
#include "base/Module.h"
#include "tests/support/TestSupport.h"

using namespace base;
using testing_support::ProgramPath;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

// Checks how the machine type is read from a PE file and how that reading explains a component
// that cannot be created. ComponentFileProblem turns a path and an expected machine into a
// sentence, or into an empty string when the file is not at fault. CreateObjectBeside is then
// expected to use such a sentence only when the file beside the program is the cause, and to end
// its message with the ProgID either way. The temporary folder supplies paths for files that are
// absent or malformed.
class ComponentFile : public ::testing::Test {
protected:
    testing_support::TempFolder folder_{false};
};

TEST_F(ComponentFile, MachineOfPeFiles) {
    EXPECT_EQ(PeMachine(ModulePath()), ProgramMachine());
    EXPECT_EQ(PeMachine(ProgramPath(L"vespcom.dll").wstring()), ProgramMachine());
    const fs::path other = testing_support::OtherArchitecturePath(L"vespcom.dll");
    // The path is empty when no build for the other architecture is at hand; the check is then
    // left out.
    if (!other.empty())
        EXPECT_EQ(PeMachine(other.wstring()),
                  ProgramMachine() == IMAGE_FILE_MACHINE_AMD64 ? IMAGE_FILE_MACHINE_I386 : IMAGE_FILE_MACHINE_AMD64);
    const fs::path text = folder_.path() / L"text.dll";
    // Begins with the right two letters but ends before a full header, so the signature alone must
    // not be enough. The answer is the same "unknown" as for an absent file, not an exception.
    testing_support::WriteFileBytes(text, "MZ but nothing more");
    EXPECT_EQ(PeMachine(text.wstring()), IMAGE_FILE_MACHINE_UNKNOWN);
    EXPECT_EQ(PeMachine((folder_.path() / L"none.dll").wstring()), IMAGE_FILE_MACHINE_UNKNOWN);
}

TEST_F(ComponentFile, NamesAMissingFileOrTheOtherArchitectureWithThePath) {
    const std::wstring missing = (folder_.path() / L"vespcom.dll").wstring();
    const std::wstring problem = ComponentFileProblem(missing);
    EXPECT_THAT(problem, HasSubstr(L"\"" + missing + L"\""));
    EXPECT_THAT(problem, HasSubstr(L"missing"));

    EXPECT_EQ(ComponentFileProblem(ProgramPath(L"vespcom.dll").wstring()), L"") << "the right file says nothing";
    // Asking for the opposite machine makes the good file play the wrong one, so no second build
    // is needed. In a 64-bit run other is I386, and the sentence then speaks of a 32-bit program.
    const WORD other = ProgramMachine() == IMAGE_FILE_MACHINE_AMD64 ? IMAGE_FILE_MACHINE_I386 : IMAGE_FILE_MACHINE_AMD64;
    const std::wstring wrong = ComponentFileProblem(ProgramPath(L"vespcom.dll").wstring(), other);
    EXPECT_THAT(wrong, HasSubstr(L"other architecture"));
    EXPECT_THAT(wrong, HasSubstr(ProgramPath(L"vespcom.dll").wstring()));
    EXPECT_THAT(wrong, HasSubstr(other == IMAGE_FILE_MACHINE_I386 ? L"this program is 32-bit" : L"this program is 64-bit"));
}

TEST_F(ComponentFile, OtherFailuresKeepTheSystemsText) {
    const ComInit com(COINIT_APARTMENTTHREADED);
    // The file beside this test is fine, so the failure is not about it.
    try {
        CreateObjectBeside(L"No.Such.Thing", L"vespcom.dll");
        FAIL();
    } catch (const AutomationError& e) {
        EXPECT_THAT(e.message(), ::testing::EndsWith(L", ProgID: \"No.Such.Thing\""));
        EXPECT_EQ(e.message().find(L"missing"), std::wstring::npos);
    }
    try {
        // The ProgID is as unknown as before; only the absent file differs, so the changed message
        // must come from the file check.
        CreateObjectBeside(L"No.Such.Thing", L"no-such-file.dll");
        FAIL();
    } catch (const AutomationError& e) {
        EXPECT_THAT(e.message(), HasSubstr(L"no-such-file.dll\" is missing"));
        EXPECT_THAT(e.message(), ::testing::EndsWith(L", ProgID: \"No.Such.Thing\""));
    }
}

}  // namespace
