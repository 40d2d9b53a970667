# The program shell of the first-generation title changer: main form, tray icon, single instance, the exe.
add_library(rubrant_classic_shell STATIC
  ${CMAKE_CURRENT_LIST_DIR}/frmMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ctlTrayIcon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/modPrevInstance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/modShellExecute.cpp)
target_link_libraries(rubrant_classic_shell PUBLIC rubrant_classic_units quand_base shell32 version user32 kernel32)

add_executable(rubrant-classic WIN32
  ${CMAKE_CURRENT_LIST_DIR}/main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rubrant-classic.rc)
target_link_options(rubrant-classic PRIVATE -municode)
target_link_libraries(rubrant-classic PRIVATE rubrant_classic_shell)
