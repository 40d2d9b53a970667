// One instance per program file: the session-wide test for a running first instance, and the hand-over
// of a folder (with its formats) from a second instance to the first through the first's hidden button.
#pragma once
#include <windows.h>

#include <string>


namespace rubrant_classic {

// Caption and tag of the idle hand-over button.
inline constexpr wchar_t kTrackPathTag[] = L"(track path)";

// The word the single-instance lock (base/SingleInstance) is named with.
inline constexpr wchar_t kInstanceName[] = L"rubrant-classic";

// The main form's window class for a program file: instances look for it to hand over, so it is per program
// file (copies in other folders, with their own settings, run side by side).
std::wstring MainFormClassFor(const std::wstring& programPath);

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
