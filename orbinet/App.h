// The program's names as the user and other programs see them.
#pragma once

namespace orbinet {

// The application title: the title of an Alert box from an object without listener, and of error boxes.
inline constexpr wchar_t kAppTitle[] = L"Orbinet";
// The caption of the main window; a second start and the scripts' Alert find the window by it.
inline constexpr wchar_t kMainCaption[] = L"Quandrel Script Host Yarv";

}  // namespace orbinet
