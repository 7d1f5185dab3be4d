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
# The same bytes from any clone: source paths in debugging data and in
# __FILE__ are written relative to the tree, and __DATE__ or __TIME__ would
# be a warning, and so an error. A coverage build, which is never shipped,
# keeps its paths whole, so that its report can name the files.
target_compile_options(karvosk_options INTERFACE -Wdate-time)
if(NOT KARVOSK_COVERAGE)
    target_compile_options(karvosk_options INTERFACE -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
        -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)
endif()
if(NOT WIN32 AND NOT EMSCRIPTEN)
    # A Release build for Linux is hardened as Debian hardens its own
    # packages (what dpkg-buildflags gives with hardening=+all: fortified
    # functions, strong stack protection, PIE, read-only relocations bound
    # at start-up), and a little more: stack clash protection and control
    # flow protection. -U first, as some compilers define it themselves.
    # The window's library (a module, loaded by the program) is position
    # independent as a library is, and is not a PIE.
    set(karvosk_module $<STREQUAL:$<TARGET_PROPERTY:TYPE>,MODULE_LIBRARY>)
    set(karvosk_hardened_compile -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -fstack-protector-strong -Wformat
        -Werror=format-security $<IF:${karvosk_module},-fPIC,-fPIE> -fstack-clash-protection -fcf-protection)
    set(karvosk_hardened_link $<$<NOT:${karvosk_module}>:-pie> -Wl,-z,relro -Wl,-z,now)
    target_compile_options(karvosk_options INTERFACE "$<$<CONFIG:Release>:${karvosk_hardened_compile}>")
    target_link_options(karvosk_options INTERFACE "$<$<CONFIG:Release>:${karvosk_hardened_link}>")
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
    # Console subsystem, WinMain, no DLLs. What mingw-w64 offers of the
    # hardening: a relocatable image and no code run from data pages
    # (high-entropy addresses are for 64-bit programs). No time stamp in the
    # header, so that two builds of one commit give the same bytes.
    target_link_options(karvosk_options INTERFACE -mconsole -static -static-libgcc -static-libstdc++
        -Wl,--dynamicbase -Wl,--nxcompat -Wl,--no-insert-timestamp)
endif()
