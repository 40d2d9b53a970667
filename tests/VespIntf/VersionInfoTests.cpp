/*
 * Builds a version info object from a file path and compares its members, first for this test
 * program with its own resource and then for files that have none.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/TestSupport.h"
#include "base/Module.h"
#include "status/L_VersionInfoW.h"

namespace {

using namespace testing_support;
using vesp::TFileVersionInfo;

// This test exe carries a resource with German / 1252 as its only translation.
TEST(FileVersionInfo, ReadsEveryValueOfTheFirstTranslation) {
    const TFileVersionInfo info(base::ModulePath());
    EXPECT_TRUE(info.HasVersionInfo);
    EXPECT_EQ(info.FileName, base::ModulePath());
    EXPECT_EQ(info.CompanyName, L"Probe Makers");
    EXPECT_EQ(info.FileDescription, L"Version probe");
    EXPECT_EQ(info.FileVersion, L"1.2.3.4");
    EXPECT_EQ(info.InternalName, L"probe");
    EXPECT_EQ(info.LegalCopyright, L"(c) 2001-2024");
    EXPECT_EQ(info.LegalTradeMarks, L"Probe (tm)");
    EXPECT_EQ(info.OriginalFilename, L"probe.exe");
    EXPECT_EQ(info.ProductName, L"Probe product");
    EXPECT_EQ(info.ProductVersion, L"5.6");
    EXPECT_EQ(info.Comments, L"");  // not in the resource
    EXPECT_EQ(info.Major, 1);
    EXPECT_EQ(info.Minor, 2);
    EXPECT_EQ(info.Release, 3);
    EXPECT_EQ(info.Build, 4);
}

TEST(FileVersionInfo, FileWithoutResourceOrMissingFileGivesEmptyInformation) {
    TempFolder temp;
    // 4096 letters 'x' are a file that exists but is no executable image, so it carries no version
    // resource. It and the missing file must give the same result: no exception, HasVersionInfo
    // false, empty texts and zeros.
    WriteFileBytes(temp / L"plain.exe", std::string(4096, 'x'));
    for (const auto& file : {temp / L"plain.exe", temp / L"missing.exe"}) {
        SCOPED_TRACE(file.string());
        const TFileVersionInfo info(file.wstring());
        EXPECT_FALSE(info.HasVersionInfo);
        EXPECT_EQ(info.FileVersion, L"");
        EXPECT_EQ(info.CompanyName, L"");
        EXPECT_EQ(info.Major + info.Minor + info.Release + info.Build, 0);
    }
}

}  // namespace
