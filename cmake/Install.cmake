# What `cmake --install` puts where, in the usual places below the prefix (/usr/local unless
# given): the game and the server with the tools an owner runs beside them in bin, the local
# stand-in web service in share/lkv/webstub with its starter in bin, and the server's systemd
# unit with the documents in share/doc/lkv.
include(GNUInstallDirs)

install(TARGETS lkv lkvs lkv_packjoin lkvs_navdump kv_models lkv_show
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(LKV_WEBSTUB_DIR ${CMAKE_INSTALL_DATADIR}/lkv/webstub)
# The service's modules, without its tests.
file(GLOB LKV_WEBSTUB_MODULES ${CMAKE_SOURCE_DIR}/Tools/webstub/*.py)
list(FILTER LKV_WEBSTUB_MODULES EXCLUDE REGEX "/test_[^/]*\\.py$")
install(FILES ${LKV_WEBSTUB_MODULES} DESTINATION ${LKV_WEBSTUB_DIR})
# The starter finds the service from where it lies, so the installed tree can move.
file(RELATIVE_PATH LKV_WEBSTUB_FROM_BIN /${CMAKE_INSTALL_BINDIR} /${LKV_WEBSTUB_DIR})
configure_file(Tools/install/lkv-webstub.in ${CMAKE_BINARY_DIR}/install/lkv-webstub @ONLY)
install(PROGRAMS ${CMAKE_BINARY_DIR}/install/lkv-webstub DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES Tools/install/lkvs.service Tools/install/server.cfg README.md docs/server.md
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/lkv)
