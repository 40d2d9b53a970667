// The settings window: a check interval field with an up-down control. It stores and applies
// nothing; the watchers keep polling every 50 ms.
#pragma once
#include <windows.h>

#include "base/Handles.h"
#include "base/Window.h"

namespace rubrant {

class TfrmSettings : public base::Window {
public:
    // Creates the window hidden, centred on the screen, owned by owner.
    explicit TfrmSettings(HWND owner);
    void Show();

    HWND edtInterval() const noexcept { return edtInterval_; }
    HWND udInterval() const noexcept { return udInterval_; }

protected:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnError(const std::exception& error) noexcept override;

private:
    void FormCreate();
    void SetFontsForDpi(UINT dpi);
    // The window on a monitor of another DPI: the system's rectangle, the controls and font for it.
    void DpiChanged(WPARAM wParam, LPARAM lParam);

    base::UniqueGdi font_;
    HWND lblInterval_ = nullptr;
    HWND edtInterval_ = nullptr;
    HWND udInterval_ = nullptr;
};

}  // namespace rubrant
