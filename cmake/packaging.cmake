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

# Same sources, same bytes: every time in the packages is the last commit's
# (or SOURCE_DATE_EPOCH's, where the builder sets it). A tree unpacked from
# a source tarball has no .git: git archive wrote the commit's time into
# packaging/source-date.txt. Only a .git of this tree counts, so a tarball
# unpacked inside some other clone does not take that clone's time. CPack
# takes the modes of the folders it makes from the umask, which
# scripts/package sets.
set(KARVOSK_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
if(KARVOSK_SOURCE_DATE_EPOCH STREQUAL "")
    file(STRINGS ${karvosk_packaging_dir}/source-date.txt karvosk_archived_date REGEX "^[0-9]+$")
    set(KARVOSK_SOURCE_DATE_EPOCH "${karvosk_archived_date}")
endif()
if(KARVOSK_SOURCE_DATE_EPOCH STREQUAL "" AND EXISTS ${karvosk_source_dir}/.git)
    find_package(Git QUIET)
    if(GIT_FOUND)
        execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
            WORKING_DIRECTORY ${karvosk_source_dir}
            OUTPUT_VARIABLE KARVOSK_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
endif()
if(KARVOSK_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    set(karvosk_cpack_config ${CMAKE_CURRENT_BINARY_DIR}/karvosk_cpack_config.cmake)
    file(CONFIGURE OUTPUT ${karvosk_cpack_config} CONTENT
        "# CPack stamps every file of an archive with this time.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    set(ENV{SOURCE_DATE_EPOCH} @KARVOSK_SOURCE_DATE_EPOCH@)
endif()
" @ONLY)
    set(CPACK_PROJECT_CONFIG_FILE ${karvosk_cpack_config})
else()
    message(STATUS "No commit date (no git, not a clone, not a source tarball) and no SOURCE_DATE_EPOCH: "
        "the packages carry the times of this build")
endif()

# The source release is scripts/source-release (git archive of a commit);
# CPack's own source package would take in every build folder of the tree,
# so it is not offered: without its configuration file there is no
# package_source target.
set(CPACK_SOURCE_OUTPUT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackSourceConfig.unused.cmake)
file(REMOVE ${CMAKE_BINARY_DIR}/CPackSourceConfig.cmake)

if(WIN32)
    # The zip holds the program, a note for Windows players and the licence
    # side by side, with no folder around them: Windows' "Extract All" makes
    # that folder. The licence gets CRLF line ends, as Notepad shows them.
    configure_file(${karvosk_source_dir}/LICENSE LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
    install(TARGETS karvosk RUNTIME DESTINATION .)
    install(FILES ${karvosk_packaging_dir}/README.txt ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt DESTINATION .)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME karvosk-${PROJECT_VERSION}-win32)
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
    # CPack writes the zip's members in the order the folder lists them and
    # with the builder's owner: the zip is written again, in name order and
    # with no owner, once CPack has made it.
    find_program(KARVOSK_PYTHON python3)
    if(CPACK_PROJECT_CONFIG_FILE AND KARVOSK_PYTHON)
        set(karvosk_zip_script ${CMAKE_CURRENT_BINARY_DIR}/karvosk_zip_normalise.cmake)
        file(CONFIGURE OUTPUT ${karvosk_zip_script} CONTENT
            "foreach(package IN LISTS CPACK_PACKAGE_FILES)
    execute_process(COMMAND \"@KARVOSK_PYTHON@\" \"@karvosk_packaging_dir@/normalise_zip.py\" \"\${package}\"
        COMMAND_ERROR_IS_FATAL ANY)
endforeach()
" @ONLY)
        set(CPACK_POST_BUILD_SCRIPTS ${karvosk_zip_script})
    else()
        message(STATUS "No python3 or no commit date: the zip keeps CPack's order, owners and times")
    endif()
else()
    # Debian keeps games in /usr/games, and the deb preset puts the program
    # there; an install of a plain build puts it in bin.
    # (KARVOSK_PROGRAM_DIR and KARVOSK_WINDOW_DIR are set at the top, as
    # the program looks for its window's library where this puts it.)
    install(TARGETS karvosk RUNTIME DESTINATION ${KARVOSK_PROGRAM_DIR})
    install(TARGETS karvosk_window LIBRARY DESTINATION ${KARVOSK_WINDOW_DIR}
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    # strip leaves the compiler's notes behind, which nothing reads.
    foreach(karvosk_stripped ${KARVOSK_PROGRAM_DIR}/karvosk ${KARVOSK_WINDOW_DIR}/karvosk-window.so)
        install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${karvosk_stripped}\" COMMAND_ERROR_IS_FATAL ANY)
endif()")
    endforeach()
    install(FILES ${karvosk_packaging_dir}/karvosk.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${karvosk_packaging_dir}/karvosk.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
    # What software centres read, named for the component's id as AppStream
    # wants it.
    install(FILES ${karvosk_packaging_dir}/karvosk.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
        RENAME example.c_seed_6efdcf45.karvosk.metainfo.xml)

    # The copyright file in Debian's machine-readable form: every file is
    # ours, under the licence of LICENSE, whose text it carries (Debian's
    # name for that licence is Expat).
    file(READ ${karvosk_source_dir}/LICENSE karvosk_license)
    string(REGEX REPLACE "^.*Copyright \\(c\\) [^\n]*\n\n" "" karvosk_license "${karvosk_license}")
    string(REGEX REPLACE "\n+$" "" karvosk_license "${karvosk_license}")
    string(REPLACE "\n\n" "\n.\n" karvosk_license "${karvosk_license}")
    string(REPLACE "\n" "\n " karvosk_license "${karvosk_license}")
    file(GENERATE OUTPUT copyright CONTENT
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${CPACK_PACKAGE_NAME}
Upstream-Contact: ${CPACK_PACKAGE_CONTACT}

Files: *
Copyright: 2026 The Karvosk developers
License: Expat
Comment: The MIT License, as SPDX names it.

License: Expat
 ${karvosk_license}
")

    # The changelog, Debian's form of NEWS.md. Manual pages and changelogs
    # are installed compressed, as man and Debian expect them; -n leaves the
    # name and time out, so the same text gives the same bytes.
    set(karvosk_news ${karvosk_source_dir}/NEWS.md)
    set(karvosk_changelog_script ${karvosk_packaging_dir}/changelog.awk)
    add_custom_command(OUTPUT changelog
        COMMAND awk -v package=${CPACK_PACKAGE_NAME} -v "maintainer=${CPACK_PACKAGE_CONTACT}"
            -f ${karvosk_changelog_script} ${karvosk_news} > changelog
        DEPENDS ${karvosk_news} ${karvosk_changelog_script}
        VERBATIM)
    find_program(KARVOSK_GZIP gzip)
    set(karvosk_manual ${karvosk_source_dir}/docs/karvosk.6)
    set(karvosk_changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog)
    if(KARVOSK_GZIP)
        add_custom_command(OUTPUT karvosk.6.gz
            COMMAND ${KARVOSK_GZIP} -9 -n -c ${karvosk_manual} > karvosk.6.gz
            DEPENDS ${karvosk_manual}
            VERBATIM)
        add_custom_command(OUTPUT changelog.gz
            COMMAND ${KARVOSK_GZIP} -9 -n -c changelog > changelog.gz
            DEPENDS changelog
            VERBATIM)
        set(karvosk_manual ${CMAKE_CURRENT_BINARY_DIR}/karvosk.6.gz)
        set(karvosk_changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
    endif()
    add_custom_target(karvosk_docs ALL DEPENDS ${karvosk_manual} ${karvosk_changelog})
    install(FILES ${karvosk_manual} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
    install(FILES ${karvosk_source_dir}/README.md ${CMAKE_CURRENT_BINARY_DIR}/copyright ${karvosk_changelog}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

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
if(TARGET karvosk_window)
    add_dependencies(karvosk_installed karvosk_window)
endif()
if(TARGET karvosk_docs)
    add_dependencies(karvosk_installed karvosk_docs)
endif()

include(CPack)
