# What `cmake --install` puts where, and the Debian package built from it (scripts/package).
include(GNUInstallDirs)

install(TARGETS morvalen morvalen-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# An installed program keeps its own files in the user's data folder and finds its help file
# here (see platform/ProgramFolder.h).
install(FILES ${CMAKE_SOURCE_DIR}/resources/Morvalen.hlp
        DESTINATION ${CMAKE_INSTALL_DATADIR}/morvalen)
install(FILES ${CMAKE_SOURCE_DIR}/resources/morvalen.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/resources/morvalen.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/resources/morvalen-cli.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morvalen)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Morvalen developers <morvalen@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "looks after folders of JPEG pictures")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Finds defective JPEG files (end-of-image marker missing) and puts them aside with undo,\n\
 makes JPEG files smaller by cutting metadata segments and trailing bytes, finds\n\
 byte-identical duplicates and deletes copies into the trash, and deletes empty folders.\n\
 A desktop program in German, English and Dutch, and morvalen-cli for scripts.")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The dependencies are read from the libraries the programs really link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
