# Windows x64 from Linux: Debian's mingw-w64 cross compiler (posix threads);
# the tests run under wine64 with a wine prefix of the build's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Wine cannot find the compiler's runtime DLLs, so nothing of them is linked dynamically.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
# Debian keeps wine64 off PATH, behind its `wine`. No Mono or Gecko installer
# on the prefix's first start.
find_program(ALL_TUPLES_WINE NAMES wine64 wine PATHS /usr/lib/wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix WINEDEBUG=-all
  WINEDLLOVERRIDES=mscoree,mshtml= ${ALL_TUPLES_WINE})
