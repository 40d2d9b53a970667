// Where the panes of the main window go: the design sizes at 96 dpi, their scaling, and the
// placement of every pane for a client size and the three sizes the splitters change.
#pragma once
#include <windows.h>

namespace corvel {

// Sizes in pixels at the design font (96 dpi).
namespace design {
inline constexpr int kClientWidth = 565;
inline constexpr int kClientHeight = 476;
inline constexpr int kButtonSize = 24;
inline constexpr int kImageSize = 16;
inline constexpr int kScriptsWidth = 185;     // pnlScripts
inline constexpr int kStatusHeight = 213;     // grbStatus
inline constexpr int kStatusListWidth = 271;  // pnlStatus
inline constexpr int kSplitter = 8;
inline constexpr int kMinPane = 50;
inline constexpr int kKeyColumn = 77;
inline constexpr int kValueColumn = 272;
inline constexpr int kStatusValueColumn = 164;
inline constexpr int kLogItemHeight = 13;
inline constexpr int kFontHeight = -11;      // Tahoma 8 pt
inline constexpr int kCodeFontHeight = -12;  // Courier New 9 pt
}  // namespace design

// The sizes the splitters change, in pixels.
struct TPaneSizes {
    int Scripts;     // width of the script list
    int Status;      // height of the status box
    int StatusList;  // width of the status list inside it
};

struct TMainLayout {
    RECT Scripts, SplScriptContent, Pages;  // between toolbar and status box
    RECT SplScriptStatus;
    RECT StatusGroup, StatusList, SplStatusLog, Log;  // the status box and what it holds
};

// Insets of the status box's client area: 2 pixels, and the caption's height more at the top.
TMainLayout LayoutMain(int clientWidth, int clientHeight, int toolbarHeight, const TPaneSizes& sizes, int splitter,
                       int groupCaptionHeight, int groupBorder);

// A pane size wanted while dragging, kept so that this pane and the one on the other side of the
// splitter are each at least minPane (total: the space both panes and the splitter share).
int ClampPane(int wanted, int total, int splitter, int minPane);

}  // namespace corvel
