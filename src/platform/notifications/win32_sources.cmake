# The reminders' toast pieces without Qt: the portable ones build everywhere, the Windows Runtime scheduling only
# for Windows. The windows-check preset cross-builds the same lists.
set(velmo_notifications_portable_sources
  ${CMAKE_CURRENT_LIST_DIR}/toast_delivery_time.cpp
  ${CMAKE_CURRENT_LIST_DIR}/toast_xml.cpp)
set(velmo_notifications_win32_sources
  ${CMAKE_CURRENT_LIST_DIR}/windows_toast_scheduler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/winrt_support.cpp)
set(velmo_notifications_win32_libraries runtimeobject)
