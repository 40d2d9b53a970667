#include "corvel/MainLayout.h"

#include <algorithm>

namespace corvel {
namespace {

RECT Box(int left, int top, int right, int bottom) {
    return RECT{left, top, std::max(left, right), std::max(top, bottom)};
}

}  // namespace

TMainLayout LayoutMain(int clientWidth, int clientHeight, int toolbarHeight, const TPaneSizes& sizes, int splitter,
                       int groupCaptionHeight, int groupBorder) {
    TMainLayout l{};
    const int groupTop = std::max(toolbarHeight, clientHeight - sizes.Status);
    l.StatusGroup = Box(0, groupTop, clientWidth, clientHeight);
    const int splitTop = std::max(toolbarHeight, groupTop - splitter);
    l.SplScriptStatus = Box(0, splitTop, clientWidth, groupTop);

    const int scriptsRight = std::min(sizes.Scripts, clientWidth);
    l.Scripts = Box(0, toolbarHeight, scriptsRight, splitTop);
    const int pagesLeft = std::min(scriptsRight + splitter, clientWidth);
    l.SplScriptContent = Box(scriptsRight, toolbarHeight, pagesLeft, splitTop);
    l.Pages = Box(pagesLeft, toolbarHeight, clientWidth, splitTop);

    const RECT inner = Box(groupBorder, groupTop + groupCaptionHeight + groupBorder, clientWidth - groupBorder,
                           clientHeight - groupBorder);
    const int listRight = std::min(static_cast<int>(inner.left) + sizes.StatusList, static_cast<int>(inner.right));
    l.StatusList = Box(inner.left, inner.top, listRight, inner.bottom);
    const int logLeft = std::min(listRight + splitter, static_cast<int>(inner.right));
    l.SplStatusLog = Box(listRight, inner.top, logLeft, inner.bottom);
    l.Log = Box(logLeft, inner.top, inner.right, inner.bottom);
    return l;
}

int ClampPane(int wanted, int total, int splitter, int minPane) {
    const int most = total - splitter - minPane;
    if (most < minPane) return std::max(0, std::min(wanted, total - splitter));
    return std::clamp(wanted, minPane, most);
}

}  // namespace corvel
