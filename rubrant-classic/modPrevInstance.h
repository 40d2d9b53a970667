// One instance per program file: the session-wide test for a running first instance, and the hand-over
// of a folder (with its formats) from a second instance to the first through the first's hidden button.
#pragma once
#include <windows.h>

#include <string>

#include "base/Handles.h"

namespace rubrant_classic {

// Caption and tag of the idle hand-over button.
inline constexpr wchar_t kTrackPathTag[] = L"(track path)";

// A key for the program file's full path (letter case ignored): copies of the program in other folders, with
// their own settings, run side by side, each with its own mutex and main-form window class.
std::wstring ProgramKey(const std::wstring& programPath);

// The main form's window class for a program file: instances look for it to hand over, so it is per program file.
std::wstring MainFormClassFor(const std::wstring& programPath);

// A named mutex in the session's namespace (Local\), named after the program key.
class InstanceMutex {
public:
    explicit InstanceMutex(const std::wstring& programPath);
    // True when another instance of the same program file held the mutex when this one was made.
    bool AnotherInstanceRunning() const noexcept { return anotherRunning_; }

    // The mutex name for a program path; exposed for tests.
    static std::wstring NameFor(const std::wstring& programPath);

private:
    base::UniqueHandle mutex_;
    bool anotherRunning_ = false;
};

// The hand-over text: folder TAB normal TAB maximized TAB minimized.
std::wstring MakeTrackMessage(const std::wstring& folder, const std::wstring& normal, const std::wstring& maximized,
                              const std::wstring& minimized);

struct TrackMessage {
    std::wstring Folder, Normal, Maximized, Minimized;
};
// The reverse of MakeTrackMessage; missing fields are empty formats, TABs past the fourth stay in the last.
TrackMessage SplitTrackMessage(const std::wstring& message);

// Finds the first top-level window of windowClass with a child push button captioned caption, sets the
// button's text to message and clicks it (each sent with SMTO_BLOCK, 1000 ms), then lets pending messages
// of this thread run. True when a button was found and both sends went through; a lost hand-over is silent.
bool SendToPrevInstance(const std::wstring& message, const std::wstring& caption, const std::wstring& windowClass);

// Runs this thread's pending window messages.
void DoEvents();

}  // namespace rubrant_classic
