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

// Expands %placeholder#part@width% tokens; unknown tokens stay as %name%.
std::wstring ExpandFormat(const std::wstring& hostExePath, const std::wstring& newFilename, bool isFile,
                          const std::wstring& format, const NamedValues& namedValues);

struct TitleFormats {
    std::wstring Normal;
    std::wstring Maximized;
    std::wstring Minimized;
};

// The title of one window; showState is the showCmd of its placement, nothing when unknown.
std::wstring BuildTitle(const std::wstring& folder, const std::wstring& hostVersion, const TitleFormats& formats,
                        int ordinal, const VespStatus& status, std::optional<UINT> showState, bool debug);

// The format BuildTitle picks for a show state.
const std::wstring& ChooseFormat(const TitleFormats& formats, std::optional<UINT> showState);

}  // namespace rubrant_classic
