# SPDX-FileCopyrightText: 2026 The Karvosk developers
# SPDX-License-Identifier: MIT
# Brings the Linux program that the Windows program and the web page are
# compared with up to date before their tests run: built in its own build
# folder where it has one, that folder first configured with the default
# preset when it is a fresh tree's build-default; a program from elsewhere
# must be there already.
#   cmake -DPROGRAM=PATH -DSOURCE=DIRECTORY -P linux_program.cmake
get_filename_component(build ${PROGRAM} DIRECTORY)
if(build STREQUAL "${SOURCE}/build-default" AND NOT EXISTS ${build}/CMakeCache.txt)
    execute_process(COMMAND ${CMAKE_COMMAND} --preset default WORKING_DIRECTORY ${SOURCE} COMMAND_ERROR_IS_FATAL ANY)
endif()
if(EXISTS ${build}/CMakeCache.txt)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${build} --target karvosk COMMAND_ERROR_IS_FATAL ANY)
endif()
if(NOT EXISTS ${PROGRAM})
    message(FATAL_ERROR "There is no Linux program at ${PROGRAM}: set KARVOSK_LINUX_PROGRAM to one")
endif()
