# Installation and the two Debian packages, included at the end of the top
# CMakeLists.txt.
#
# `cmake --install` puts both programs under the prefix's bin/, the client's
# menu entry and hicolor icons, a manual page for each program and, on Linux,
# the server's systemd unit, its start check and its environment file.
# Components: "client" and "server"; CPack makes one .deb of each
# (scripts/package.sh). Library dependencies come from dpkg-shlibdeps; only
# the client's tools and font, which no library names, are listed by name.
# Must not miss: the unit names the paths of the prefix the files really land
# under, so it is written at install time (service.cmake), not at configure
# time, and CPack installs with DESTDIR so that /etc stays inside the package.
include(GNUInstallDirs)

# Installing never builds: scripts/package.sh builds the two programs it
# packages, and CPack's install step would otherwise build every test and
# benchmark first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(undra_packaging ${CMAKE_CURRENT_LIST_DIR})

install(TARGETS undra-provodnik RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT client)
install(FILES ${undra_packaging}/man/en/undra-provodnik.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT client)
install(FILES ${undra_packaging}/man/ru/undra-provodnik.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/ru/man1 COMPONENT client)
# Menus and icon themes of the freedesktop kind exist off macOS only.
if(NOT APPLE)
    install(FILES ${undra_packaging}/undra-provodnik.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT client)
    set(undra_icons ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
    install(FILES ${undra_packaging}/undra-provodnik.svg
            DESTINATION ${undra_icons}/scalable/apps COMPONENT client)
    foreach(size 48 256)
        install(FILES ${undra_packaging}/undra-provodnik-${size}.png
                DESTINATION ${undra_icons}/${size}x${size}/apps
                RENAME undra-provodnik.png COMPONENT client)
    endforeach()
endif()

# The server is built on Linux only.
if(TARGET undra-server)
    install(TARGETS undra-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
            COMPONENT server)
    install(FILES ${undra_packaging}/man/en/undra-server.1
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT server)
    install(FILES ${undra_packaging}/man/ru/undra-server.1
            DESTINATION ${CMAKE_INSTALL_MANDIR}/ru/man1 COMPONENT server)
    if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
        install(PROGRAMS ${undra_packaging}/check-service
                DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/undra-server COMPONENT server)
        install(CODE "set(undra_packaging \"${undra_packaging}\")
set(undra_work \"${CMAKE_CURRENT_BINARY_DIR}/packaging\")
set(undra_bindir \"${CMAKE_INSTALL_BINDIR}\")
set(undra_libexecdir \"${CMAKE_INSTALL_LIBEXECDIR}\")" COMPONENT server)
        install(SCRIPT ${undra_packaging}/service.cmake COMPONENT server)
    endif()
endif()

# --- Debian packages --------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME undra)
set(CPACK_PACKAGE_VERSION 0.1.0)
set(CPACK_PACKAGE_CONTACT "Undra maintainers <undra@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL client server)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME undra-provodnik)
set(CPACK_DEBIAN_CLIENT_PACKAGE_SECTION net)
# Every request is a curl command; the window's text needs a Cyrillic font.
set(CPACK_DEBIAN_CLIENT_PACKAGE_DEPENDS "curl, fonts-dejavu-core")
# xdg-open opens downloaded files; without it the client still works.
set(CPACK_DEBIAN_CLIENT_PACKAGE_RECOMMENDS "xdg-utils")
# The first line of each description is its package's summary.
set(CPACK_DEBIAN_CLIENT_DESCRIPTION
"desktop client for the files of a remote server
Проводник Ундры manages the folders and files of one remote web server
over its HTTP API (such as undra-server) and watches its health: folder
listings, search, download and open, upload by drop, new folder, rename,
move, delete, a small text editor, and a panel of server facts.")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME undra-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
# useradd in postinst.
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "passwd")
set(CPACK_DEBIAN_SERVER_DESCRIPTION
"file server for Проводник Ундры
undra-server serves one folder over HTTP or HTTPS behind an administrator
token, with the whole API that Проводник Ундры uses. The package brings a
confined systemd unit, undra-server.service, which it does not enable.")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/packaging/conffiles "/etc/default/undra-server\n")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    ${undra_packaging}/postinst ${undra_packaging}/prerm ${undra_packaging}/postrm
    ${CMAKE_CURRENT_BINARY_DIR}/packaging/conffiles)

include(CPack)
