# GoogleTest built from Debian's sources (libgtest-dev ships them) with the
# cross compiler, for the targets Debian builds no GoogleTest for (MinGW,
# emscripten). Defines gtest and gtest_main when the sources are there.
set(WMFSLICE_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the cross builds")
if(NOT TARGET gtest AND EXISTS ${WMFSLICE_GTEST_SOURCE}/CMakeLists.txt)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  if(EMSCRIPTEN)
    # Built without threads, as everything else here is.
    set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  endif()
  add_subdirectory(${WMFSLICE_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()
