# What `make install` puts under the prefix, and the Debian package of it
# (`make package`, CPack's DEB generator):
#   bin/                      fragdeck, gamehop, vmodem, fragdeck-gamedir
#   lib/fragdeck/             the game adapters and make_map_wad, which
#                             fragdeck-gamedir copies into game directories
#   share/fragdeck/           the template of a game directory's DEFAULT.CFG
#   share/doc/fragdeck/       README.md
#   share/man/man1, man6      vmodem.1; fragdeck.6, gamehop.6, fragdeck-gamedir.6
# `make uninstall` removes what install_manifest.txt lists (tools/uninstall.sh).

install(TARGETS fragdeck gamehop vmodem RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${FRAGDECK_INSTALLED_GAMEDIR} DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS doom_adapter setup_adapter ipxsetup_adapter sersetup_adapter make_map_wad
        RUNTIME DESTINATION ${FRAGDECK_INSTALL_ADAPTERDIR})
install(FILES demo/DEFAULT.CFG DESTINATION ${FRAGDECK_INSTALL_DATADIR})
install(FILES README.md DESTINATION ${FRAGDECK_INSTALL_DOCDIR})
install(FILES man/vmodem.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES man/fragdeck.6 man/gamehop.6 man/fragdeck-gamedir.6
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME fragdeck)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "text-mode front end for DOOM: single, network and modem games")
set(CPACK_PACKAGE_DESCRIPTION
    "FragDeck is a full-screen, keyboard- and mouse-driven text-mode front end (80x50)
for DOOM. From one screen the player chooses how the next game starts: single
play, network games over a shared directory (QuickNet), two-player games over a
modem line (QuickModem, with a virtual modem for players without one), add-on
levels and demos. The game's programs are adapters onto chocolate-doom or
crispy-doom;
fragdeck-gamedir lays out a game directory that plays.")
set(FRAGDECK_PACKAGE_CONTACT "FragDeck developers <fragdeck@localhost>" CACHE STRING
    "The Maintainer of the Debian package")
set(CPACK_PACKAGE_CONTACT ${FRAGDECK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# The libraries (the curses library, libsodium, zlib, the C++ runtime) as
# dpkg-shlibdeps finds them in the programs; the engine by name.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "chocolate-doom")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "freedoom")
# The other engine a player may choose (ADAPTER.CFG).
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "crispy-doom")
set(CPACK_STRIP_FILES ON)
include(CPack)
