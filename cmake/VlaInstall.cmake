# Installation and the Debian package.
#
# Layout (prefix /usr):
#   /usr/lib/vlassistant/    the program, the CLI, the simulator, the image tool, the four device
#                            libraries, the configuration control (libvlactl-*.so) with its ".lang"
#                            texts, and the language files: the program finds its files beside
#                            itself (/proc/self/exe), and the libraries through RUNPATH $ORIGIN
#   /usr/lib/vlassistant/lang.ini -> /etc/vlassistant/lang.ini
#                            the language choice is a configuration file: dpkg keeps an edited
#                            copy through upgrades and reinstalls, and so does cmake --install
#   /usr/bin/                links to the four programs
#   /usr/share/applications, /usr/share/icons/hicolor, /usr/share/metainfo: the desktop entry,
#                            the icon in every size and as SVG, the AppStream metainfo
# Any other prefix P puts /etc/vlassistant at P/etc/vlassistant.
include(GNUInstallDirs)

set(VLA_APP_ID net.vlassistant.VLAssistant)
set(VLA_PKG_DIR lib/vlassistant)

set(_vla_programs vlassistant vlassistant-cli vla-sim vla-mkimage)
set(_vla_libraries decNetLib korupsesdk kornetsdk DVR_NET_SDK vlactl-config)
set(_vla_install_targets "")
foreach(t IN LISTS _vla_programs _vla_libraries)
  if(TARGET ${t})
    list(APPEND _vla_install_targets ${t})
    set_target_properties(${t} PROPERTIES INSTALL_RPATH "$ORIGIN")
  endif()
endforeach()
install(TARGETS ${_vla_install_targets}
  RUNTIME DESTINATION ${VLA_PKG_DIR}
  LIBRARY DESTINATION ${VLA_PKG_DIR})

file(GLOB _vla_po_files ${PROJECT_SOURCE_DIR}/resources/lang/*.po)
install(FILES ${_vla_po_files} DESTINATION ${VLA_PKG_DIR})
if(TARGET vlactl-config)
  file(GLOB _vla_ctl_lang_files ${PROJECT_SOURCE_DIR}/devices/configctl/lang/*.lang)
  install(FILES ${_vla_ctl_lang_files} DESTINATION ${VLA_PKG_DIR})
endif()

# lang.ini (installed only where none is yet) and the links into bin/, made at install time, when
# the prefix (and DESTDIR) are known.
install(CODE "set(VLA_LANG_INI \"${PROJECT_SOURCE_DIR}/resources/lang/lang.ini\")
set(VLA_PKG_DIR \"${VLA_PKG_DIR}\")
set(VLA_PROGRAMS \"${_vla_programs}\")")
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/VlaInstallLinks.cmake)

set(_vla_desktop ${PROJECT_SOURCE_DIR}/resources/desktop)
install(FILES ${_vla_desktop}/${VLA_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_vla_desktop}/${VLA_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/art/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

# cpack -G DEB: dependencies from dpkg-shlibdeps; lang.ini marked as a configuration file.
set(CPACK_PACKAGE_NAME vlassistant)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The VLAssistant developers")
set(CPACK_PACKAGE_CONTACT "The VLAssistant developers <vlassistant@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "maintenance tool for networked video equipment on a LAN")
set(CPACK_PACKAGE_DESCRIPTION "VLAssistant finds every IP camera, video recorder and network decoder on \
the local network in one search and lists them with their addresses, network settings and firmware \
versions. From the list it opens a device's web page, upgrades firmware on a batch of devices, \
changes network parameters and configures cameras. vlassistant-cli does the same jobs for scripts, \
and vla-sim simulates a LAN of such devices on loopback for trying it out.")
# Staged with DESTDIR and the real prefix /usr (whatever prefix the build was configured with), so
# the configuration folder lands in /etc.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${VLA_PKG_DIR})
# The window asks for Arial (Liberation Sans has its metrics) and shows Chinese texts; links open
# in the desktop's browser.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2, fonts-wqy-microhei, xdg-utils")
file(WRITE ${CMAKE_BINARY_DIR}/debian-control/conffiles "/etc/vlassistant/lang.ini\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/debian-control/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_GENERATOR DEB)
include(CPack)
