#include "rubrant-classic/frmMain.h"

#include <cmath>
#include <cwchar>
#include <limits>
#include <vector>

#include "QuandVersion.h"
#include "base/Dpi.h"
#include "base/Module.h"
#include "base/Text.h"
#include "base/WinError.h"
#include "base/Paths.h"
#include "rubrant-classic/Settings.h"
#include "rubrant-classic/modFilePath.h"
#include "rubrant-classic/modShellExecute.h"
#include "rubrant-classic/modVesp.h"

namespace rubrant_classic {

namespace {

constexpr int kProgramIconId = 1;
constexpr int kReloadWatchMs = 10000;
constexpr int kHiddenIconWatchMs = 5000;
constexpr long kReloadBalloonMs = 2000;
constexpr long kHandOverBalloonMs = 30000;
constexpr int kTimerMinimumMs = 10;  // USER_TIMER_MINIMUM

// Strips spaces only; tabs and line breaks stay. For "  500 " the first kept index is 2 and the
// last is 4, so three characters are returned.
std::wstring TrimBlanks(const std::wstring& text) {
    const size_t first = text.find_first_not_of(L' ');
    if (first == std::wstring::npos) return L"";
    return text.substr(first, text.find_last_not_of(L' ') - first + 1);
}

// Digits with an optional sign, fraction and exponent; the floating-point parser alone would also take
// hexadecimal ("0x10" as 16), "inf" and "nan".
bool IsDecimalNumber(std::wstring_view text) {
    // Shared position: the lambda below moves it forward and returns how many digits it passed, so
    // each part of the number starts where the last one ended.
    size_t at = 0;
    const auto digits = [&] {
        const size_t start = at;
        while (at < text.size() && text[at] >= L'0' && text[at] <= L'9') ++at;
        return at - start;
    };
    if (at < text.size() && (text[at] == L'+' || text[at] == L'-')) ++at;
    size_t mantissa = digits();
    if (at < text.size() && text[at] == L'.') {
        ++at;
        mantissa += digits();
    }
    // Digits on either side of the point are enough: "5." and ".5" pass, while "." and "+" have
    // none and fail.
    if (mantissa == 0) return false;
    if (at < text.size() && (text[at] == L'e' || text[at] == L'E')) {
        ++at;
        if (at < text.size() && (text[at] == L'+' || text[at] == L'-')) ++at;
        if (digits() == 0) return false;
    }
    // Trailing text makes the whole value invalid: "10 ms" stops at position 2 of 5 and is
    // rejected.
    return at == text.size();
}

// Works on its own copy, so the caller's string keeps its letter case.
std::wstring LowerCase(std::wstring text) {
    if (!text.empty()) ::CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

// The size check keeps a lone "\" from becoming empty. A drive root loses its backslash too: "C:\"
// becomes "C:", which suits callers that append "\" and a file name.
std::wstring WithoutTrailingBackslash(std::wstring path) {
    while (path.size() > 1 && path.back() == L'\\') path.pop_back();
    return path;
}

// A missing argument and one that cannot be converted both count as false, so the caller needs no
// error path.
bool VariantAsBool(const base::Variant* argument) {
    if (!argument) return false;
    base::Variant converted;
    if (FAILED(::VariantChangeType(converted.get(), const_cast<VARIANT*>(argument->get()), 0, VT_BOOL))) return false;
    return converted.get()->boolVal != VARIANT_FALSE;
}

}  // namespace

// The three results are visible, enabled and debug, in that order. Blanks are not trimmed, so "
// yes" falls through to the last line, which also switches a running debug flag off.
DebugItemState ApplyDebugSetting(const std::wstring& value, bool currentDebug) {
    const std::wstring lower = LowerCase(value);
    if (lower == L"yes") return {true, true, true};
    if (lower == L"allow") return {true, true, currentDebug};
    return {false, false, false};
}

// The syntax is checked before wcstod sees the text, because wcstod accepts forms that are not
// wanted here. For example, "1500.5" gives 1500 and "1501.5" gives 1502, as halves go to the even
// neighbour.
int IntervalFromSetting(const std::wstring& value) {
    const std::wstring text = TrimBlanks(value);
    if (!IsDecimalNumber(text)) return kDefaultInterval;
    wchar_t* end = nullptr;
    const double number = std::wcstod(text.c_str(), &end);
    // A value such as "1e999" passes the syntax check but overflows to infinity, so it ends here.
    // The end pointer also catches a locale whose decimal point is not ".", where parsing stops
    // early.
    if (end != text.c_str() + text.size() || !std::isfinite(number)) return kDefaultInterval;
    const double rounded = std::nearbyint(number);  // the default rounding mode: halves to even
    // This must come before the cast, since converting a double outside the int range is undefined
    // behaviour. "3000000000" therefore gives the default and is not clamped.
    if (rounded > std::numeric_limits<int>::max() || rounded < std::numeric_limits<int>::min())
        return kDefaultInterval;
    // Zero and negative numbers are valid input and are raised as well: "-5" becomes 10.
    return std::max(static_cast<int>(rounded), kTimerMinimumMs);
}

// Quotation marks are not removed, so a quoted path names no existing file and the program's
// folder is used instead.
std::wstring DefaultFolder(const std::wstring& commandLine, const std::wstring& programFolder) {
    const std::wstring candidate = TrimBlanks(commandLine);
    // GetFileAttributesW sees hidden and system entries too.
    if (!candidate.empty() && ::GetFileAttributesW(candidate.c_str()) != INVALID_FILE_ATTRIBUTES) return candidate;
    return programFolder;
}

std::wstring AboutText(const std::wstring& version, const std::wstring& programFolder, const std::wstring& exeName) {
    const std::wstring path = base::WithTrailingBackslash(programFolder) + exeName + L".exe";
    return std::wstring(kProgramTitle) + L" v" + version +
           L"\r\n"
           L"Keeps the titles of Quandrel's console windows in step with what Quandrel shows.\r\n"
           L"Questions and reports: see the documentation that came with this program.\r\n"
           L"\r\n" +
           path;
}

std::wstring HideIconQuestion(const std::wstring& settingsFile) {
    return std::wstring(L"Are you certain you want to hide the icon for ") + kProgramTitle +
           L"?\r\n\r\n(You can switch it back on by manually editing the file\r\n\"" + settingsFile + L"\")";
}

std::wstring HandOverBalloonText(const std::wstring& folder, bool nowTracked) {
    return nowTracked ? L"Now also tracking " + folder + L"\\vesp.dat." : folder + L"\\vesp.dat was already being tracked.";
}

// The caller supplies open, so the creation step and the error rule here do not depend on how the
// file is shown.
void OpenSettingsFile(const std::wstring& file, const std::function<void(const std::wstring&)>& open) {
    // Opening for appending creates an empty file when it is missing and leaves an existing one as it is.
    base::UniqueFile handle(::CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) base::ThrowLastError(L"CreateFileW");
    // Closed before open runs, so that our write handle cannot cause a sharing conflict in the
    // program that opens the file.
    handle.reset();
    try {
        open(file);
    } catch (const base::WinError& e) {
        // No program associated with the file: nothing to open, nothing to report. Anything else the user must hear.
        if (e.code() != ERROR_NO_ASSOCIATION) throw;
    }
}

frmMain::frmMain(std::wstring commandLine)
    : commandLine_(std::move(commandLine)), programPath_(base::ModulePath()), formClass_(MainFormClassFor(programPath_)) {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    // The notification area's size: the shell's DPI is the system's.
    icon_ = base::LoadIconForDpi(instance, MAKEINTRESOURCEW(kProgramIconId), base::IconSize::Small, base::DpiFor(nullptr));
    Create(formClass_.c_str(), kProgramTitle, WS_OVERLAPPEDWINDOW, 0, nullptr, icon_.get());
    // BM_CLICK only counts a click inside the button's client area, so the hidden button needs a size.
    cmdTrackPath_ = base::CheckNotNull(
        ::CreateWindowExW(0, L"BUTTON", cmdTrackPathTag_.c_str(), WS_CHILD | BS_PUSHBUTTON, 0, 0, 100, 24, hwnd(),
                          reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kIdTrackPath)), instance, nullptr),
        L"CreateWindowExW");
    BuildMenu();
    ctlTrayIcon_ = std::make_unique<ctlTrayIcon>(hwnd());
    ctlTrayIcon_->DblClick = [this](long button) { ctlTrayIcon_DblClick(button); };
    ctlTrayIcon_->MouseDown = [this](long button) { ctlTrayIcon_MouseDown(button); };
    ctlTrayIcon_->Error = [this](const std::exception& e) { ReportError(e); };
    if (icon_) ctlTrayIcon_->Icon(icon_.get());
    Vesp().ErrorHook = [this](const std::exception& e) { ReportError(e); };
    FileWatcher::Instance().ErrorHook = [this](const std::exception& e) { ReportError(e); };
}

// The order matters: the hooks and watches that refer to this form go first, then the tray icon,
// and the window last.
frmMain::~frmMain() {
    Vesp().ErrorHook = nullptr;
    FileWatcher::Instance().ErrorHook = nullptr;
    UnwatchAll();
    ctlTrayIcon_.reset();
    // Here, while the derived part still lives, so that WM_DESTROY reaches OnMessage.
    Destroy();
}

// SetDebugItem inserts at a fixed position, so About and the first separator must stay the first
// two entries.
void frmMain::BuildMenu() {
    mnuTray_.reset(base::CheckNotNull(::CreatePopupMenu(), L"CreatePopupMenu"));
    const HMENU menu = mnuTray_.get();
    base::CheckBool(::AppendMenuW(menu, MF_STRING, kIdTrayAbout, L"&About..."), L"AppendMenuW");
    base::CheckBool(::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr), L"AppendMenuW");
    base::CheckBool(::AppendMenuW(menu, MF_STRING, kIdTraySettings, L"&Settings..."), L"AppendMenuW");
    base::CheckBool(::AppendMenuW(menu, MF_STRING, kIdTrayIcon, L"Hide &icon"), L"AppendMenuW");
    base::CheckBool(::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr), L"AppendMenuW");
    base::CheckBool(::AppendMenuW(menu, MF_STRING, kIdTrayExit, L"E&xit"), L"AppendMenuW");
}

void frmMain::SetDebugItem(const DebugItemState& state) {
    // A menu has no hidden items: the Debug item is taken out and put back in its place after the separator.
    const HMENU menu = mnuTray_.get();
    // ReadSettings calls this on each pass. The flag keeps a reload from inserting a second Debug
    // item or deleting one that is not there.
    if (state.Visible && !debugItemShown_) {
        // Positions count from zero: About is 0, the separator 1, so 2 puts Debug directly above
        // Settings.
        base::CheckBool(::InsertMenuW(menu, 2, MF_BYPOSITION | MF_STRING, kIdTrayDebug, L"&Debug"), L"InsertMenuW");
        debugItemShown_ = true;
    } else if (!state.Visible && debugItemShown_) {
        ::DeleteMenu(menu, kIdTrayDebug, MF_BYCOMMAND);
        debugItemShown_ = false;
    }
    // The check mark follows the shared flag and not state.Debug, so the caller must store the new
    // flag before calling.
    if (debugItemShown_) {
        ::EnableMenuItem(menu, kIdTrayDebug, MF_BYCOMMAND | (state.Enabled ? MF_ENABLED : MF_GRAYED));
        ::CheckMenuItem(menu, kIdTrayDebug, MF_BYCOMMAND | (Vesp().Debug ? MF_CHECKED : MF_UNCHECKED));
    }
}

// The result is read after ReadSettings has run, so when it is false the folders have already been
// sent on.
bool frmMain::Load() {
    ::SetWindowTextW(cmdTrackPath_, cmdTrackPathTag_.c_str());
    ctlTrayIcon_->ToolTipText(kProgramTitle);
    // Made once the hand-over button exists, so a second instance that sees the mutex can find the button.
    instance_.emplace(kInstanceName, programPath_);
    ReadSettings(false);
    return !instance_->AnotherRunning();
}

void frmMain::ReadSettings(bool ablnReload) {
    const std::wstring defaultFolder = DefaultFolder(commandLine_, ProgramFolder());
    Settings settings;
    settings.Location = kLocationIniFile;
    settingsFile_ = settings.Filename();

    ctlTrayIcon_->Visible(true);
    if (ablnReload) {
        UntrackAll();
        ctlTrayIcon_->ShowBalloon(L"Settings reloaded", kBalloonInfo, kProgramTitle, kReloadBalloonMs, false);
    }

    VespState& vesp = Vesp();
    const DebugItemState debug = ApplyDebugSetting(settings.Value(L"Debug", L"General", L"no"), vesp.Debug);
    vesp.Debug = debug.Debug;
    SetDebugItem(debug);

    vesp.Interval = IntervalFromSetting(settings.Value(L"Interval", L"General", L"1000"));
    vesp.TrustFileTime = IsExactYes(settings.Value(L"TrustFileTime", L"General", L"no"));
    const std::wstring normal = settings.Value(L"Normal", L"Formatting", L"");
    const std::wstring maximized = settings.Value(L"Maximized", L"Formatting", L"");
    const std::wstring minimized = settings.Value(L"Minimized", L"Formatting", L"");

    std::vector<std::wstring> paths = settings.ValueLines(L"Paths");
    if (paths.empty()) paths.push_back(defaultFolder);

    const bool handOver = instance_ && instance_->AnotherRunning();
    const auto formats = std::make_shared<const TitleFormats>(TitleFormats{normal, maximized, minimized});
    FolderNormalizer names;
    for (const std::wstring& path : paths) {
        if (handOver) {
            // Our own button must not be the one found.
            ::SetWindowTextW(cmdTrackPath_, L"");
            SendToPrevInstance(MakeTrackMessage(path, normal, maximized, minimized), kTrackPathTag, formClass_);
            continue;
        }
        // One folder that cannot be tracked must not keep the others, the icon setting or the watch from applying.
        try {
            vesp.TrackFolder(path, formats, 0, names);
        } catch (const std::exception& e) {
            ReportError(e);
        }
    }
    if (handOver) return;

    ctlTrayIcon_->Visible(!IsExactYes(settings.Value(L"HideIcon", L"General", L"no")));

    if (!ablnReload) {
        const base::Variant reload = base::Variant::FromBool(true);
        WatchFile(settingsFile_, kReloadWatchMs, this, L"ReadSettings", kCallMethod, &reload);
    }
}

// The watch knows its target only by name, so renaming ReadSettings means changing this text and
// the WatchFile calls too. Any other name or call type raises an error.
void frmMain::CallByName(const std::wstring& method, int callType, const base::Variant* argument) {
    if (callType == kCallMethod && base::EqualsNoCase(method, L"ReadSettings")) {
        ReadSettings(VariantAsBool(argument));
        return;
    }
    throw base::WinError(ERROR_PROC_NOT_FOUND, method, L"Object doesn't support this property or method");
}

void frmMain::mnuTrayAbout_Click() {
    const std::wstring text = AboutText(QUAND_VERSION_RELEASE_WTEXT, ProgramFolder(), base::ProgramName());
    ::MessageBoxW(hwnd(), text.c_str(), kProgramTitle, MB_OK | MB_ICONINFORMATION);
}

// The change is not written to the settings file. The next reload keeps it under "allow" but sets
// the flag again under "yes".
void frmMain::mnuTrayDebug_Click() {
    VespState& vesp = Vesp();
    vesp.Debug = !vesp.Debug;
    ::CheckMenuItem(mnuTray_.get(), kIdTrayDebug, MF_BYCOMMAND | (vesp.Debug ? MF_CHECKED : MF_UNCHECKED));
}

void frmMain::mnuTraySettings_Click() {
    OpenSettingsFile(settingsFile_, [](const std::wstring& file) { ShellOpen(file, SW_SHOWNORMAL, L"", L""); });
}

void frmMain::mnuTrayIcon_Click() {
    const std::wstring question = HideIconQuestion(settingsFile_);
    // "No" is the default button, so pressing Enter by habit leaves the icon in place.
    if (::MessageBoxW(hwnd(), question.c_str(), kProgramTitle, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    ctlTrayIcon_->Visible(false);
    UnwatchAll();
    const base::Variant reload = base::Variant::FromBool(true);
    try {
        Settings settings;
        settings.Location = kLocationIniFile;
        settings.SetValue(L"HideIcon", L"General", L"yes");
    } catch (...) {
        // Without the written value and the watch nothing could bring the icon back: the program would run on
        // out of the user's reach.
        ctlTrayIcon_->Visible(true);
        // The old watch was removed above, so it is put back with its usual period before the
        // error goes on to the caller.
        WatchFile(settingsFile_, kReloadWatchMs, this, L"ReadSettings", kCallMethod, &reload);
        throw;
    }
    // Watched anew after our own write, so that it does not count as a change.
    WatchFile(settingsFile_, kHiddenIconWatchMs, this, L"ReadSettings", kCallMethod, &reload);
}

// Sent as a normal close message, so that Exit takes the same path through OnMessage as a close
// from outside.
void frmMain::mnuTrayExit_Click() { ::SendMessageW(hwnd(), WM_CLOSE, 0, 0); }

// Answers a click sent by a second instance. The caption holds the folder and the three formats,
// joined by MakeTrackMessage on the sending side.
void frmMain::cmdTrackPath_Click() {
    const std::wstring caption = base::WindowText(cmdTrackPath_);
    // An unchanged caption means that no message was left, so there is nothing to track.
    if (caption == cmdTrackPathTag_) return;
    // Whatever happens below, the button must read as idle again, or later hand-overs could not find it.
    struct RestoreCaption {
        HWND button;
        const std::wstring& tag;
        // Runs on every way out, including an exception from TrackFolder.
        ~RestoreCaption() { ::SetWindowTextW(button, tag.c_str()); }
    } restore{cmdTrackPath_, cmdTrackPathTag_};

    const TrackMessage message = SplitTrackMessage(caption);
    const bool tracked = TrackFolder(message.Folder, message.Normal, message.Maximized, message.Minimized, 0);
    // Tidied for the balloon only; tracking used the folder as it was sent. The balloon text
    // appends "\vesp.dat", so a backslash left at the end would show twice.
    const std::wstring folder = WithoutTrailingBackslash(GetLongPath(GetFullPath(message.Folder)));
    ctlTrayIcon_->ShowBalloon(HandOverBalloonText(folder, tracked), tracked ? kBalloonInfo : kBalloonWarning,
                              kProgramTitle, kHandOverBalloonMs, false);
}

void frmMain::ctlTrayIcon_DblClick(long plngButton) {
    // Does the same as the menu's default item, Settings, which PopupMenu is given as its default.
    if (plngButton == kButtonLeft) mnuTraySettings_Click();
}

// The button is not looked at, so a left press opens the menu just as a right one does.
void frmMain::ctlTrayIcon_MouseDown(long plngButton) { ctlTrayIcon_->PopupMenu(mnuTray_.get(), kIdTraySettings); }

void frmMain::Closing() noexcept {
    if (closed_) return;
    // Set before the work starts, so a second call made while an error box is open returns at
    // once.
    closed_ = true;
    try {
        UnwatchAll();
        UntrackAll();
    } catch (const std::exception& e) {
        ReportError(e);
    }
    // Separate from the block above, so a failure while untracking does not leave the icon behind.
    if (ctlTrayIcon_) {
        try {
            ctlTrayIcon_->Visible(false);
        } catch (const std::exception& e) {
            ReportError(e);
        }
    }
}

LRESULT frmMain::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // Asked before the switch: when it returns a value the message is finished and nothing below
    // sees it. end_ holds the closing steps, Closing and then DestroyWindow.
    if (const auto answer = base::AnswerEndMessage(message, wParam, lParam, end_)) return *answer;
    switch (message) {
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case kIdTrackPath:
            // A button sends WM_COMMAND for other notifications as well; only a real click may
            // start a hand-over.
            if (HIWORD(wParam) == BN_CLICKED) cmdTrackPath_Click();
            return 0;
        case kIdTrayAbout: mnuTrayAbout_Click(); return 0;
        case kIdTrayDebug: mnuTrayDebug_Click(); return 0;
        case kIdTraySettings: mnuTraySettings_Click(); return 0;
        case kIdTrayIcon: mnuTrayIcon_Click(); return 0;
        case kIdTrayExit: mnuTrayExit_Click(); return 0;
        default: break;
        }
        break;
    // Posts the quit message that ends the thread's message loop once the window is gone.
    case WM_DESTROY: ::PostQuitMessage(0); return 0;
    default: break;
    }
    return Window::OnMessage(message, wParam, lParam);
}

void frmMain::OnError(const std::exception& error) noexcept { ReportError(error); }

void frmMain::ReportError(const std::exception& error) noexcept { base::ShowErrorBox(hwnd(), kProgramTitle, error); }

}  // namespace rubrant_classic
