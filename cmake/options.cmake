# SPDX-FileCopyrightText: 2026 The Karvosk developers
# SPDX-License-Identifier: MIT
# What every target of the project is built with. Linked PUBLIC by the core,
# so everything built on the core gets it too.
add_library(karvosk_options INTERFACE)
target_compile_options(karvosk_options INTERFACE -Wall -Wextra)
target_compile_definitions(karvosk_options INTERFACE KARVOSK_VERSION="${PROJECT_VERSION}")
if(CMAKE_COMPILE_WARNING_AS_ERROR)
    # The linker's warnings count as much as the compiler's.
    target_link_options(karvosk_options INTERFACE -Wl,--fatal-warnings)
endif()
if(KARVOSK_SANITIZE)
    target_compile_options(karvosk_options INTERFACE
        -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(karvosk_options INTERFACE -fsanitize=address,undefined)
endif()
if(KARVOSK_COVERAGE)
    target_compile_options(karvosk_options INTERFACE -fprofile-instr-generate -fcoverage-mapping)
    target_link_options(karvosk_options INTERFACE -fprofile-instr-generate)
endif()
if(WIN32)
    # SSE for doubles, so x87 excess precision cannot leak into stored
    # values; mingw-w64's own printf, so numbers print as glibc prints them.
    target_compile_options(karvosk_options INTERFACE -msse2 -mfpmath=sse)
    target_compile_definitions(karvosk_options INTERFACE __USE_MINGW_ANSI_STDIO=1)
    # Console subsystem, WinMain, no DLLs.
    target_link_options(karvosk_options INTERFACE -mconsole -static -static-libgcc -static-libstdc++)
endif()
