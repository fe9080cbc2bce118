# Installation layout and the Debian package (make package). The package type the updater
# expects is recorded in the build (TARVINE_PACKAGE_TYPE); build with -DTARVINE_PACKAGE_TYPE=deb
# for a package so that an installed program updates itself through dpkg.
if(NOT TARGET tarvine)
  return()
endif()

include(GNUInstallDirs)
install(TARGETS tarvine RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES "${CMAKE_CURRENT_SOURCE_DIR}/packaging/tarvine.desktop"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(_icon IN ITEMS "32x32:32x32.png" "128x128:128x128.png" "256x256:128x128@2x.png")
  string(REPLACE ":" ";" _parts "${_icon}")
  list(GET _parts 0 _size)
  list(GET _parts 1 _file)
  install(FILES "${CMAKE_CURRENT_SOURCE_DIR}/icons/dark/${_file}"
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}/apps RENAME tarvine.png)
endforeach()

set(CPACK_PACKAGE_NAME "tarvine")
set(CPACK_PACKAGE_VENDOR "Tarvine")
set(CPACK_PACKAGE_CONTACT "Tarvine developers <developers@tarvine.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop reader for the Tarvine reading service")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_GENERATOR "DEB")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "net")
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "amd64")
# Libraries the program links are found by dpkg-shlibdeps; the rest is loaded at run time: the
# tray library, the GStreamer plug-ins that play audio and video in the web view, the tools the
# URL-scheme registration calls, and pkexec, through which the updater runs dpkg (older releases
# ship it in policykit-1).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libayatana-appindicator3-1 | libappindicator3-1, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, desktop-file-utils, xdg-utils, ca-certificates, pkexec | policykit-1")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gstreamer1.0-libav, gstreamer1.0-plugins-bad")
include(CPack)
