# SPDX-FileCopyrightText: 2026 The Karvosk developers
# SPDX-License-Identifier: MIT
# Install rules and packages: `cmake --install` of a source build, the
# Debian package (cpack -G DEB) and the zip for Windows players (cpack in
# the mingw-w64 build). Every version number comes from project().
include(GNUInstallDirs)

set(karvosk_packaging_dir ${CMAKE_CURRENT_LIST_DIR}/../packaging)
get_filename_component(karvosk_packaging_dir ${karvosk_packaging_dir} ABSOLUTE)
get_filename_component(karvosk_source_dir ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

set(CPACK_PACKAGE_NAME karvosk)
set(CPACK_PACKAGE_VENDOR "Karvosk")
set(CPACK_PACKAGE_CONTACT "Karvosk maintainers <maintainers@users.noreply.c-seed-6efdcf45.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "text adventure in the alcove of a tavern, with goblins")
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON)

if(WIN32)
    # The zip holds the program and a note for Windows players side by side,
    # with no folder around them: Windows' "Extract All" makes that folder.
    install(TARGETS karvosk RUNTIME DESTINATION .)
    install(FILES ${karvosk_packaging_dir}/README.txt DESTINATION .)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME karvosk-${PROJECT_VERSION}-win32)
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
    # The program goes to bin, not games: root's PATH has no games folder.
    install(TARGETS karvosk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${karvosk_source_dir}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
    install(FILES ${karvosk_packaging_dir}/karvosk.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

    # Manual pages are installed compressed, as man expects to find them;
    # -n leaves the name and time out, so the same page gives the same bytes.
    find_program(KARVOSK_GZIP gzip)
    set(karvosk_manual ${karvosk_source_dir}/docs/karvosk.6)
    if(KARVOSK_GZIP)
        add_custom_command(OUTPUT karvosk.6.gz
            COMMAND ${KARVOSK_GZIP} -9 -n -c ${karvosk_manual} > karvosk.6.gz
            DEPENDS ${karvosk_manual}
            VERBATIM)
        add_custom_target(karvosk_manual ALL DEPENDS karvosk.6.gz)
        set(karvosk_manual ${CMAKE_CURRENT_BINARY_DIR}/karvosk.6.gz)
    endif()
    install(FILES ${karvosk_manual} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

    set(CPACK_GENERATOR DEB)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION games)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    # dpkg-shlibdeps names the libraries the program links against (libc6,
    # libncursesw6, libtinfo6, libstdc++6, libgcc-s1) with their versions.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
        "You are Orvel, a somewhat battered adventurer in the alcove of the
Whistling Wind Tavern. You type English commands (look, health,
inventory, wear, swap, attack and a few more, each also by any
beginning of it) and the game answers in prose. While you stand idle,
goblins wander in.

The game draws its window in the terminal with ncurses; with its input
from a pipe or a file it plays line by line, for scripts.")
endif()

# What the install rules take, for builds that make packages and nothing
# else (scripts/package): the tests and tools need not be built for that.
add_custom_target(karvosk_installed)
add_dependencies(karvosk_installed karvosk)
if(TARGET karvosk_manual)
    add_dependencies(karvosk_installed karvosk_manual)
endif()

include(CPack)
