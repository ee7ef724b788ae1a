# Installation on Linux: the program, its code library in a private folder, the desktop entry and the icons;
# `cpack -G DEB` turns the same rules into a Debian package.
include(GNUInstallDirs)

set(VELMO_PACKAGE_NAME velmonotes)
set(VELMO_PRIVATE_LIBDIR lib/${VELMO_PACKAGE_NAME})
set(VELMO_ICON_SIDES 16 24 32 48 64 128 256 512)

# The program finds its library next to itself in the build tree and in the private folder once installed.
file(RELATIVE_PATH velmo_bin_to_lib /${CMAKE_INSTALL_BINDIR} /${VELMO_PRIVATE_LIBDIR})
set_target_properties(VelmoNotes PROPERTIES INSTALL_RPATH "$ORIGIN/${velmo_bin_to_lib}")

install(TARGETS VelmoNotes RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${VELMO_PACKAGE_NAME})
install(TARGETS app LIBRARY DESTINATION ${VELMO_PRIVATE_LIBDIR} COMPONENT ${VELMO_PACKAGE_NAME})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/${VELMO_PACKAGE_NAME}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT ${VELMO_PACKAGE_NAME})
foreach(side IN LISTS VELMO_ICON_SIDES)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/icons/${side}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${side}x${side}/apps
    RENAME ${VELMO_PACKAGE_NAME}.png COMPONENT ${VELMO_PACKAGE_NAME})
endforeach()

set(CPACK_PACKAGE_NAME ${VELMO_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR "Velmo")
set(CPACK_PACKAGE_VERSION "1.0.2+3")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Notes and tasks with end-to-end encryption")
set(CPACK_PACKAGE_DESCRIPTION "VelmoNotes keeps notes and tasks encrypted on your device and syncs them with the Velmo notes service.")
set(CPACK_PACKAGE_CONTACT "VelmoNotes maintainers <notes@velmo.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL ${VELMO_PACKAGE_NAME})
set(CPACK_DEB_COMPONENT_INSTALL OFF)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The Debian libraries the program links against, as dpkg-shlibdeps reads them from the binaries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/src)
# Qt's platform plug-ins are loaded at run time, so no linker dependency names them. Reminders that the user's
# systemd manager fires while the program is closed are shown by running gdbus.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libglib2.0-bin")
# Sign-in opens the browser; the device key prefers the desktop keyring.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, xdg-utils, gnome-keyring | kwalletmanager")
include(CPack)
