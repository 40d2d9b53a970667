// The text forms and truth of the values that scripts and "eval" commands give, as the log and the
// replies show them, and the report of an error as the log gives it.
#pragma once
#include <windows.h>

#include <exception>
#include <string>

namespace orbinet {

// An error as the log reports it: number, source and description.
struct ErrorReport {
    long Number = 0;
    std::wstring Source, Description;
};
ErrorReport ErrorReportOf(const std::exception& error);
// "Error <number>: <description> (<source>)", the log line of an error the loop or the window did not expect.
std::wstring ErrorLogLine(const std::exception& error);

// Text forms of values in log lines.
std::wstring TypeName(const VARIANT& value);
std::wstring ValueText(const VARIANT& value);
// Empty or null: no answer.
bool IsEmptyOrNull(const VARIANT& value) noexcept;
// A handler's result as a truth value; raises base::WinError when it has none (another text, an object).
bool HandlerTruth(const VARIANT& value);
// An "eval" result compared with empty: numbers other than 0, non-empty texts and true differ from it.
bool DiffersFromEmpty(const VARIANT& value);

}  // namespace orbinet
