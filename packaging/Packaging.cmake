# Installation as a desktop program, and the Debian package (cpack -G DEB).
# Included from the top-level CMakeLists.txt after every target exists.

install(FILES
    ${PROJECT_SOURCE_DIR}/data/Names.xml
    ${PROJECT_SOURCE_DIR}/data/services.xml
    ${PROJECT_SOURCE_DIR}/data/cards.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/testkorvane)

# The desktop entry starts the program through this, in a folder that holds
# the device list.
install(PROGRAMS ${CMAKE_CURRENT_LIST_DIR}/testkorvane-launch
    DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/testkorvane.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/testkorvane.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES
    ${CMAKE_CURRENT_LIST_DIR}/man/TestKorvane.1
    ${CMAKE_CURRENT_LIST_DIR}/man/korvane-crypto.1
    ${CMAKE_CURRENT_LIST_DIR}/man/testkorvane-launch.1
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Read access to USB card readers for the user at the seat (udev's own folder, under the prefix).
install(FILES ${CMAKE_CURRENT_LIST_DIR}/udev/70-korvane-card-readers.rules DESTINATION lib/udev/rules.d)
install(FILES ${PROJECT_SOURCE_DIR}/README.md
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/testkorvane)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/testkorvane/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME testkorvane)
set(CPACK_PACKAGE_VENDOR "TestKorvane developers")
set(CPACK_PACKAGE_CONTACT "TestKorvane developers <testkorvane@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Interactive test console for magnetic stripe readers")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "TestKorvane opens, claims and enables a magnetic stripe reader, shows its properties "
    "and events and keeps a test report; for secure readers it decrypts DUKPT-encrypted "
    "tracks and runs the authentication handshake. Simulated readers are built in. "
    "Includes korvane-crypto, a DUKPT and TDES/AES calculator.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Library dependencies come from the binaries themselves.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
