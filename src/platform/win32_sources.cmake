# The platform services' Windows implementations that need no Qt; the windows-check preset cross-builds them.
set(velmo_platform_win32_sources
  ${CMAKE_CURRENT_LIST_DIR}/dpapi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/internet_zone_win32.cpp)
