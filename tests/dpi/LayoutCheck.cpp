#include "tests/dpi/LayoutCheck.h"

#include <commctrl.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/Dpi.h"
#include "base/Gdi.h"
#include "tests/support/TestSupport.h"

namespace layout_check {
namespace {

using testing_support::ClassName;
using testing_support::Narrow;
using testing_support::WindowText;

std::string Describe(HWND window) {
    std::ostringstream out;
    out << Narrow(ClassName(window)) << " \"" << Narrow(WindowText(window)) << "\" (id " << GetDlgCtrlID(window) << ")";
    return out.str();
}

std::string Describe(const RECT& rect) {
    std::ostringstream out;
    out << "(" << rect.left << "," << rect.top << ")-(" << rect.right << "," << rect.bottom << ")";
    return out.str();
}

RECT ClientOnScreen(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    return client;
}

RECT Screen() { return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

bool Contains(const RECT& outer, const RECT& inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right && inner.bottom <= outer.bottom;
}

std::wstring WithoutPrefix(const std::wstring& text) {
    std::wstring shown;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'&' && i + 1 < text.size()) ++i;
        shown += text[i];
    }
    return shown;
}

// The text's size in the font: on one line, or broken into lines at wrapWidth when that is not 0.
SIZE Measure(HFONT font, const std::wstring& text, int wrapWidth) {
    base::WindowDc dc(nullptr);
    base::SelectedObject selected(dc.get(), font);
    RECT box{0, 0, wrapWidth, 0};
    const UINT format = DT_CALCRECT | DT_EXPANDTABS | DT_NOPREFIX | (wrapWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE);
    DrawTextW(dc.get(), text.c_str(), static_cast<int>(text.size()), &box, format);
    return {box.right - box.left, box.bottom - box.top};
}

struct Check {
    Fonts fonts;
    std::vector<std::string> faults;
    int controls = 0;
};

// The font the control's caption is drawn in, when the check can know it; fallback holds one made here.
HFONT CaptionFont(HWND control, Fonts fonts, base::UniqueGdi& fallback) {
    if (fonts == Fonts::Own) {
        if (const auto own = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0))) return own;
        return static_cast<HFONT>(GetStockObject(SYSTEM_FONT));  // what a control without a font draws with
    }
    if (ClassName(GetAncestor(control, GA_PARENT)) != L"#32770") return nullptr;
    fallback = base::MessageFontForDpi(base::DpiFor(control));
    return static_cast<HFONT>(fallback.get());
}

// A caption needs its text and, beside it, the frame of a push button, the box of a check box or the
// line of a group box.
void CheckCaption(HWND control, Check& check) {
    const std::wstring className = ClassName(control);
    const std::wstring text = WindowText(control);
    if (text.empty()) return;
    const LONG style = GetWindowLongW(control, GWL_STYLE);
    RECT client{};
    GetClientRect(control, &client);
    const UINT dpi = base::DpiFor(control);
    int extraWidth = 0, extraHeight = 0, wrapWidth = 0;
    std::wstring shown = WithoutPrefix(text);
    if (_wcsicmp(className.c_str(), WC_STATICW) == 0) {
        const LONG kind = style & SS_TYPEMASK;
        if (kind != SS_LEFT && kind != SS_LEFTNOWORDWRAP && kind != SS_CENTER && kind != SS_RIGHT) return;
        if (style & SS_NOPREFIX) shown = text;
        if (kind != SS_LEFTNOWORDWRAP) wrapWidth = client.right;
    } else if (_wcsicmp(className.c_str(), WC_BUTTONW) == 0) {
        switch (style & BS_TYPEMASK) {
        case BS_PUSHBUTTON:
        case BS_DEFPUSHBUTTON:
            extraWidth = 2 * GetSystemMetrics(SM_CXEDGE) + 2;
            extraHeight = 2 * GetSystemMetrics(SM_CYEDGE);
            break;
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
        case BS_3STATE:
        case BS_AUTO3STATE:
            extraWidth = base::SystemMetricForDpi(SM_CXMENUCHECK, dpi);
            break;
        case BS_GROUPBOX:
            extraWidth = 2 * base::ScaleForDpi(4, dpi);
            break;
        default:
            return;
        }
        if (style & BS_MULTILINE) wrapWidth = client.right - extraWidth;
    } else {
        return;
    }
    base::UniqueGdi made;
    const HFONT font = CaptionFont(control, check.fonts, made);
    if (!font) return;
    const SIZE need = Measure(font, shown, wrapWidth);
    if (need.cx + extraWidth > client.right || need.cy + extraHeight > client.bottom) {
        std::ostringstream out;
        out << Describe(control) << ": the text needs " << need.cx + extraWidth << "x" << need.cy + extraHeight
            << ", the control has " << client.right << "x" << client.bottom;
        check.faults.push_back(out.str());
    }
}

BOOL CALLBACK CheckChild(HWND child, LPARAM data) {
    auto& check = *reinterpret_cast<Check*>(data);
    if (!IsWindowVisible(child)) return TRUE;
    ++check.controls;
    const HWND parent = GetAncestor(child, GA_PARENT);
    RECT rect{};
    GetWindowRect(child, &rect);
    const RECT room = ClientOnScreen(parent);
    if (!Contains(room, rect))
        check.faults.push_back(Describe(child) + " at " + Describe(rect) + " is outside the client area " +
                               Describe(room) + " of " + Describe(parent));
    CheckCaption(child, check);
    return TRUE;
}

::testing::AssertionResult Verdict(const std::vector<std::string>& faults) {
    if (faults.empty()) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure();
    for (const std::string& fault : faults) failure << fault << "\n";
    return failure;
}

}  // namespace

::testing::AssertionResult NothingClipped(HWND window, int atLeastControls, Fonts fonts) {
    Check check{fonts};
    RECT frame{};
    GetWindowRect(window, &frame);
    if (!Contains(Screen(), frame)) check.faults.push_back(Describe(window) + " at " + Describe(frame) + " is off the screen");
    EnumChildWindows(window, &CheckChild, reinterpret_cast<LPARAM>(&check));
    if (check.controls < atLeastControls) {
        std::ostringstream out;
        out << Describe(window) << " shows " << check.controls << " controls, expected at least " << atLeastControls;
        check.faults.push_back(out.str());
    }
    return Verdict(check.faults);
}

::testing::AssertionResult MenuFits(HWND menu, const std::vector<std::wstring>& items) {
    std::vector<std::string> faults;
    RECT frame{};
    GetWindowRect(menu, &frame);
    if (!Contains(Screen(), frame)) faults.push_back("the menu at " + Describe(frame) + " is off the screen");
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) return Verdict({"no menu font"});
    const base::UniqueGdi font(CreateFontIndirectW(&metrics.lfMenuFont));
    RECT client{};
    GetClientRect(menu, &client);
    const int check = GetSystemMetrics(SM_CXMENUCHECK);
    LONG height = 0;
    for (const std::wstring& item : items) {
        const SIZE need = Measure(static_cast<HFONT>(font.get()), WithoutPrefix(item), 0);
        height += need.cy;
        if (need.cx + check > client.right) {
            std::ostringstream out;
            out << "\"" << Narrow(item) << "\" needs " << need.cx + check << " pixels, the menu has " << client.right;
            faults.push_back(out.str());
        }
    }
    if (height > client.bottom) {
        std::ostringstream out;
        out << "the items need " << height << " pixels of height, the menu has " << client.bottom;
        faults.push_back(out.str());
    }
    return Verdict(faults);
}

}  // namespace layout_check
