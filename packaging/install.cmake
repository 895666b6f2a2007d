# Installation, included at the end of the top CMakeLists.txt.
#
# `cmake --install` puts both programs under the prefix's bin/, the client's
# menu entry and hicolor icons, the manual pages (English in man1, Russian in
# ru/man1) and, on Linux, the server's systemd unit, its start check and its
# environment file. The Debian packages (debian/) are made from this same
# install. Must not miss: the unit names the paths of the prefix the files
# really land under, so it is written at install time (service.cmake), not at
# configure time.
include(GNUInstallDirs)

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
