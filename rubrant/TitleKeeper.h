// The title operations on host instances: retitle on a change, put the composed title back where
// the host wrote its own, and give every host its own title back at exit.
#pragma once
#include <exception>
#include <functional>

#include "status/VespIntf.h"

namespace rubrant {

// Sets the composed title of the instance's current status; nothing for a closed instance or one
// without a status. Returns whether the title was sent. Raises the base::WinError of a window
// that does not answer.
bool Retitle(vesp::TInstance& instance);

// What a periodic check did; only a check that reached the window tells that it answers again.
enum class TitleCheck {
    NothingSent,  // skipped, or the text the system keeps showed a title of ours
    Read,         // the window answered and keeps a title of ours
    Set,          // the host's own title was replaced by the composed one
};

// The periodic check: skips an instance without status, on screen 6 or 7 (running a command, the
// menu) or closed; otherwise reads the title and, when it is the host's own, sets the composed one.
// Raises the errors of the window calls.
TitleCheck CheckTitle(vesp::TInstance& instance);

// Calls visit for every instance in registry order (executables, then their instances).
void ForEachInstance(vesp::TExecutables& executables, const std::function<void(vesp::TInstance&)>& visit);

// Sets "Quandrel v" + Version on every instance whose window was titled (closed ones are skipped
// by SetTitle). A failure does not stop the others; the first one is rethrown at the end.
void RestoreTitles(vesp::TExecutables& executables);

}  // namespace rubrant
