# Run at install time (install(SCRIPT) in install.cmake): writes the systemd
# unit with the paths of the prefix being installed to, and installs it with
# the environment file. Below the prefix /usr the configuration goes to /etc,
# as GNUInstallDirs has it; any other prefix keeps it under PREFIX/etc. The
# token and the default served folder are system paths whatever the prefix.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(UNDRA_SYSCONFDIR /etc)
else()
    set(UNDRA_SYSCONFDIR ${CMAKE_INSTALL_PREFIX}/etc)
endif()
set(UNDRA_BINDIR ${CMAKE_INSTALL_PREFIX}/${undra_bindir})
set(UNDRA_LIBEXECDIR ${CMAKE_INSTALL_PREFIX}/${undra_libexecdir}/undra-server)
set(UNDRA_TOKEN_FILE /var/lib/undra-server/admin-token.txt)
configure_file(${undra_packaging}/undra-server.service.in
               ${undra_work}/undra-server.service @ONLY)
file(INSTALL ${undra_work}/undra-server.service
     DESTINATION ${CMAKE_INSTALL_PREFIX}/lib/systemd/system
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(INSTALL ${undra_packaging}/undra-server.default
     DESTINATION ${UNDRA_SYSCONFDIR}/default RENAME undra-server
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
