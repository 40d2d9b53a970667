// Window titles from user formats with placeholders. Pure functions.
#pragma once
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "rubrant-classic/modVesp.h"

namespace rubrant_classic {

struct NamedValue {
    std::wstring Name;
    std::wstring Value;
};
using NamedValues = std::vector<NamedValue>;

// "AutoView", "Viewer", "Execute", "Menu", "Stats" for 7, v, x, m, s (exact case); "" otherwise.
std::wstring ModeName(char screenStatus);

// Ordinal, Screen and QuandVersion, in that order.
NamedValues MakeNamedValues(int ordinal, const std::wstring& modeName, const std::wstring& hostVersion);

// The longest title sent: a window shows a small part of that, and a console window takes no longer title. A
// format of megabytes would otherwise cost megabytes per retitle, and under Wine such a send outlasts its
// time-out and is tried again at every tick.
inline constexpr size_t kMaxTitleLength = 32767;

// Expands %placeholder#part@width% tokens; unknown tokens stay as %name%. The expansion stops once it holds
// at least `limit` characters.
std::wstring ExpandFormat(const std::wstring& hostExePath, const std::wstring& newFilename, bool isFile,
                          const std::wstring& format, const NamedValues& namedValues,
                          size_t limit = std::wstring::npos);

// The title of one window, at most kMaxTitleLength characters; showState is the showCmd of its placement,
// nothing when unknown.
std::wstring BuildTitle(const std::wstring& folder, const std::wstring& hostVersion, const TitleFormats& formats,
                        int ordinal, const VespStatus& status, std::optional<UINT> showState, bool debug);

// The format BuildTitle picks for a show state.
const std::wstring& ChooseFormat(const TitleFormats& formats, std::optional<UINT> showState);

}  // namespace rubrant_classic
