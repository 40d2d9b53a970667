// The status list lsvStatus: the fields of the host's current status. A new status is noted while
// a tick reports it and shown at the catch-up after it; only the values that changed are set (each
// list view call costs a good deal under Wine). Grey while the engine is paused.
#pragma once
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "corvel/EngineLink.h"

namespace corvel {

using TStatusRow = std::pair<std::wstring, std::wstring>;  // field, value

// What showing rows changes in a list that shows `shown` and holds `listed` items.
struct TStatusUpdate {
    bool Rebuild = false;         // the list is emptied and filled again, its columns fitted
    std::vector<size_t> Changed;  // else: the rows whose value is set
    bool FitValues = false;       // else: the value column is fitted again (the longest value changed)
};
TStatusUpdate PlanStatusUpdate(const std::vector<TStatusRow>& shown, size_t listed, const std::vector<TStatusRow>& rows);

class TStatusPane {
public:
    TStatusPane(HWND parent, int id);
    TStatusPane(const TStatusPane&) = delete;
    TStatusPane& operator=(const TStatusPane&) = delete;

    HWND hwnd() const noexcept { return list_; }
    void SetDpi(UINT dpi) noexcept { dpi_ = dpi; }
    // FillStatusList: the rows of this status.
    void Show(const TStatusFields& status);
    // The engine reported a new status; CatchUp reads and shows it.
    void MarkDue() noexcept { due_ = true; }
    bool Due() const noexcept { return due_; }
    void CatchUp(const TEngineLink& engine);
    // The button-face colour while paused, the window colour while running.
    void SetPaused(bool paused);

private:
    HWND list_;
    UINT dpi_ = 96;
    std::vector<TStatusRow> shown_;  // the rows of the list
    bool due_ = false;               // a new status was reported since the last catch-up
};

}  // namespace corvel
