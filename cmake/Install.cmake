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

# Debian wants the manual pages and the changelog compressed, the same bytes at every build.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(compressedFolder ${CMAKE_BINARY_DIR}/compressed)
set(compressedFiles)
foreach(source resources/morvalen.1 resources/morvalen-cli.1 resources/debian/changelog)
  get_filename_component(name ${source} NAME)
  set(compressed ${compressedFolder}/${name}.gz)
  add_custom_command(
    OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/${source} ${compressedFolder}/${name}
    COMMAND ${GZIP_PROGRAM} -9nf ${compressedFolder}/${name}
    DEPENDS ${CMAKE_SOURCE_DIR}/${source}
    VERBATIM)
  list(APPEND compressedFiles ${compressed})
endforeach()
add_custom_target(compressed_files ALL DEPENDS ${compressedFiles})
install(FILES ${compressedFolder}/morvalen.1.gz ${compressedFolder}/morvalen-cli.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${compressedFolder}/changelog.gz ${CMAKE_SOURCE_DIR}/resources/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/morvalen)
install(FILES ${CMAKE_SOURCE_DIR}/resources/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME morvalen)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morvalen)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Morvalen developers <morvalen@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "looks after folders of JPEG pictures")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Finds defective JPEG files (end-of-image marker missing) and puts them aside\n\
 with undo, makes JPEG files smaller by cutting metadata segments and trailing\n\
 bytes, finds byte-identical duplicates and deletes copies into the trash, and\n\
 deletes empty folders. A desktop program in German, English and Dutch, and\n\
 morvalen-cli for scripts.")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The dependencies are read from the libraries the programs really link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
