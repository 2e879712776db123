# The Debian package, made by CPack's DEB generator (scripts/package.sh runs it
# on a Release build). dpkg-shlibdeps finds the libraries the programs link;
# what they start or load at run time without linking is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora-veziz)
set(CPACK_PACKAGE_VENDOR Corvanta)
set(CPACK_PACKAGE_CONTACT "Velmora Veziz developers <velmora-veziz@velmora.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "companion for the Velmora portable music player")
set(CPACK_PACKAGE_DESCRIPTION
    "Velmora Veziz keeps the songs, tags and play lists of a Velmora portable
music player right: plugged into a PC the player shows up as a drive, and the
window finds it, shows every song with its tags, rebuilds and refreshes the
catalogue the player reads, copies songs dropped on it, keeps play lists and
deletes songs. The command-line program veziz does the catalogue work for
scripts and headless machines.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window needs a Qt platform plugin (xcb, wayland) that it loads, not links.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# The help pages open in the web browser through xdg-open; the setting
# SqlEngine=shell runs the sqlite3 shell.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "sqlite3")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VELMORA_HOMEPAGE_URL}")
set(CPACK_STRIP_FILES ON)

# Debian's copyright file and the package's change log, compressed as Debian
# wants it (gzip -9n: no name, no time stamp).
set(package_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})
configure_file(${PROJECT_SOURCE_DIR}/data/package/changelog.in ${CMAKE_BINARY_DIR}/package/changelog @ONLY)
execute_process(COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/package/changelog
                OUTPUT_FILE ${CMAKE_BINARY_DIR}/package/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${PROJECT_SOURCE_DIR}/data/package/copyright ${CMAKE_BINARY_DIR}/package/changelog.gz
        DESTINATION ${package_doc_dir})
include(CPack)
