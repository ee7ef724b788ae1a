# The host's pieces without Qt: the portable ones build everywhere, the Win32 ones and the resources only for
# Windows. The windows-check preset cross-builds the same lists.
set(velmo_host_portable_sources
  ${CMAKE_CURRENT_LIST_DIR}/command_line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/title_bar_theme.cpp)
set(velmo_host_win32_sources
  ${CMAKE_CURRENT_LIST_DIR}/win32_command_line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win32_console.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win32_title_bar.cpp)
set(velmo_host_win32_libraries dwmapi comctl32 shell32)
set(velmo_host_resources ${CMAKE_CURRENT_LIST_DIR}/velmo_notes.rc)
