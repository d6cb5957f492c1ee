# Cross-compiling for 32-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-i686).
# The posix thread variant: the tool and the test program link its runtime
# statically; the DLL links no runtime at all (see cmake/FilterCore.cmake).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(WMFSLICE_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${WMFSLICE_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${WMFSLICE_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${WMFSLICE_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${WMFSLICE_MINGW_PREFIX})

# Headers and libraries for the target come from the cross root only; the
# header-only libraries of the build machine are reached by explicit paths.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under Wine.
find_program(WMFSLICE_WINE wine)
if(WMFSLICE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${WMFSLICE_WINE})
endif()

# Programs carry their C and C++ runtime inside: the only DLL they need
# beside the system's is wmfslice.dll.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# The header-only libraries the tool uses (CLI11, nlohmann-json), from the
# build machine's /usr/include; see cmake/header-only-packages/.
set(CLI11_DIR ${CMAKE_CURRENT_LIST_DIR}/header-only-packages CACHE PATH "")
set(nlohmann_json_DIR ${CMAKE_CURRENT_LIST_DIR}/header-only-packages CACHE PATH "")
