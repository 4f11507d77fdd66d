# What `cmake --install` puts under the prefix, and the Debian package built from it
# (`cpack -G DEB`). The program finds its plug-in and sounds relative to its own folder.
include(GNUInstallDirs)

install(TARGETS quavern RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
file(GLOB quavern_sounds ${PROJECT_SOURCE_DIR}/share/sounds/quavern*.wav)
install(FILES ${quavern_sounds} DESTINATION ${CMAKE_INSTALL_DATADIR}/quavern/sounds)
install(FILES ${PROJECT_SOURCE_DIR}/share/applications/quavern.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 48 128 256)
    install(FILES ${PROJECT_SOURCE_DIR}/share/icons/quavern-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME quavern.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/share/man/quavern.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_PACKAGE_NAME quavern)
set(CPACK_PACKAGE_VENDOR "Quavern")
set(CPACK_PACKAGE_CONTACT "Quavern developers <quavern@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Napster network client and MP3 jukebox")
set(CPACK_PACKAGE_DESCRIPTION
    "Logs in to a Napster index server, chats, searches, downloads from other users with \
resume, keeps a hot list, and plays MP3 files from a library and a play list.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
# Library dependencies (Qt, libmpg123, libasound) come from dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "mpg123, xdg-utils")
include(CPack)
