# Cross-compiles a 32-bit Windows build with Debian's mingw-w64 for i686 (posix thread model), for
# a site whose key API run-time is 32-bit. Nothing built with it runs here: this kernel refuses
# 32-bit executables, so wine's 32-bit side cannot start, and no emulator is named; build such a
# tree with -DKEYFRESHEN_TESTS=OFF.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(KEYFRESHEN_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${KEYFRESHEN_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KEYFRESHEN_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KEYFRESHEN_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KEYFRESHEN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static runtime so that keyfreshen.exe runs alone, without the toolchain's DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
