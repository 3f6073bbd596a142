# Cross-building korvex-cli for 64-bit Windows with Debian's MinGW-w64 (POSIX threads):
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# The programs are linked statically, so korvex-cli.exe needs no DLL beside it. Tests run under
# Wine, in a Wine prefix of the build folder's own, without a display.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KORVEX_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KORVEX_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KORVEX_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${KORVEX_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KORVEX_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/env WINEPREFIX=${CMAKE_BINARY_DIR}/wine
    ${CMAKE_CURRENT_LIST_DIR}/wine-run)
