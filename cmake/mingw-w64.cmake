# Cross-compiles the Windows build with Debian's mingw-w64 (posix thread model, which
# GoogleTest needs for std::mutex) and runs the resulting programs under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KEYFRESHEN_MINGW_PREFIX x86_64-w64-mingw32)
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

find_program(KEYFRESHEN_WINE NAMES wine64 wine)
if(KEYFRESHEN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KEYFRESHEN_WINE})
endif()
