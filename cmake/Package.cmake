# A Debian package built from the install rules: `cpack -G DEB` in a build
# configured with -DCMAKE_INSTALL_PREFIX=/usr (README says how). Library
# dependencies are found by dpkg-shlibdeps; the rest are named here. The
# maintainer scripts enable the wake daemon's socket.
set(CPACK_PACKAGE_NAME nimbrella)
set(CPACK_PACKAGE_VENDOR "Nimbrella")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Breaks, screen covers, reminders and scheduled system actions in the tray")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Nimbrella developers <nimbrella@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded or run at run time, so dpkg-shlibdeps cannot see them: the media
# back end and its decoders, Qt's WebP and TIFF readers, the Wayland platform
# plugin, the system bus, and the shell that runs the modes' entry scripts.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "dbus, systemd, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-libav, qt6-wayland, libqt6svg6, qt6-image-formats-plugins, zsh")
# Qt's own texts in the interface language; English without them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
# The CJK faces lighter than regular, so that a thin or light clock stays so
# in Chinese, Japanese and Korean; over 200 MB, so only suggested.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "fonts-noto-cjk-extra")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${CMAKE_CURRENT_LIST_DIR}/deb/postinst
  ${CMAKE_CURRENT_LIST_DIR}/deb/prerm
  ${CMAKE_CURRENT_LIST_DIR}/deb/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
