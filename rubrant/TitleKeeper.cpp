#include "rubrant/TitleKeeper.h"

#include "rubrant/FormatTitle.h"

namespace rubrant {

bool Retitle(vesp::TInstance& instance) {
    if (!instance.Status || instance.IsClosed()) return false;
    instance.SetTitle(ComposedTitle(*instance.Status, instance.Version));
    return true;
}

TitleCheck CheckTitle(vesp::TInstance& instance) {
    if (!instance.Status) return TitleCheck::NothingSent;
    const int screen = instance.Status->ScreenIndex;
    if (screen == 6 || screen == 7 || instance.Closed) return TitleCheck::NothingSent;
    // The text the system keeps for the window costs no message to the host; only a title that
    // looks like the host's own is asked for properly. Two messages to each host twice a second
    // would otherwise double Rubrant's idle cost. A window that has any text is still there, so
    // the round trip of the closed test is needed only for one without.
    wchar_t kept[16] = L"";
    if (::GetWindowTextW(instance.Window, kept, 16) == 0 && instance.IsClosed()) return TitleCheck::NothingSent;
    if (!IsHostTitle(kept)) return TitleCheck::NothingSent;
    if (!IsHostTitle(instance.GetTitle())) return TitleCheck::Read;
    instance.SetTitle(ComposedTitle(*instance.Status, instance.Version));
    return TitleCheck::Set;
}

void ForEachInstance(vesp::TExecutables& executables, const std::function<void(vesp::TInstance&)>& visit) {
    // By index: a handler may add executables or instances while the walk runs.
    for (size_t e = 0; e < executables.Items.size(); ++e) {
        vesp::TExecutable& executable = *executables.Items[e];
        for (size_t i = 0; i < executable.Instances.size(); ++i) visit(*executable.Instances[i]);
    }
}

void RestoreTitles(vesp::TExecutables& executables) {
    std::exception_ptr first;
    ForEachInstance(executables, [&](vesp::TInstance& instance) {
        // A window never titled here keeps its title: it may even belong to an unrelated program
        // that a stale process-id file or a status named.
        if (!instance.Titled) return;
        try {
            instance.SetTitle(RestoredTitle(instance.Version));
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    });
    if (first) std::rethrow_exception(first);
}

}  // namespace rubrant
