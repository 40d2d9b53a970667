// modError: the errors of the first-generation programs.
#include <gtest/gtest.h>

#include "base/modError.h"

namespace base {
namespace {

// The number is the code combined with 0x80040000: 5 gives 0x80040005, and 0x20000001 gives
// 0xA0040001 because its own high bit stays. A code of 0 falls back to the last error, and if that
// is 0 too, to 31 (0x1F).
TEST(RaiseApiError, CombinesTheCodeAndDescribesIt) {
    struct Case {
        DWORD code;
        DWORD lastError;
        long number;
        const wchar_t* description;  // nullptr: any system text
    } cases[] = {
        {ERROR_ACCESS_DENIED, 0, static_cast<long>(0x80040005UL), nullptr},
        {0, ERROR_FILE_NOT_FOUND, static_cast<long>(0x80040002UL), nullptr},
        {0x20000001, 0, static_cast<long>(0xA0040001UL), L"System error 0x20000001"},
        {0, 0, static_cast<long>(0x8004001FUL), nullptr},  // no last error: still a failure
    };
    for (const auto& c : cases) {
        // Set directly before the call, since other system calls in between could overwrite it.
        SetLastError(c.lastError);
        try {
            RaiseApiError(c.code, L"Here");
            // Reached only if the call returns, which it must not do.
            FAIL();
        } catch (const ApiError& e) {
            EXPECT_EQ(e.Number(), c.number) << c.code;
            EXPECT_EQ(e.Source(), L"Here");
            if (c.description) {
                EXPECT_EQ(e.Description(), c.description);
            }
            EXPECT_FALSE(e.Description().empty());
            // System message texts end in a line break, which has to be trimmed.
            EXPECT_FALSE(e.Description().ends_with(L"\n"));
        }
    }
    EXPECT_EQ(ApiErrorMessage(ERROR_SUCCESS).find(L"System error"), std::wstring::npos);
}

}  // namespace
}  // namespace base
