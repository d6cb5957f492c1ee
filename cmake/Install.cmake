# cmake --install: the library, its header, the tool, a pkg-config file and
# a CMake package (find_package(wmfslice) gives the target wmfslice::wmfslice).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(WMFSLICE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/wmfslice)

# Shared library (with its SONAME link), and on Windows the DLL in bin and
# its import library in lib.
install(TARGETS wmfslice EXPORT wmfsliceTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/wmfslice/wmfslice.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/wmfslice)

# The conversion library beside the filter, with its header: shared on
# Linux only (Windows and WebAssembly link it into the program).
if(TARGET wmfslice_svg AND NOT WIN32 AND NOT EMSCRIPTEN)
  install(TARGETS wmfslice_svg LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/include/wmfslice/wmfslice_svg.h
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/wmfslice)
endif()

if(TARGET wmfslice_cli)
  # The tool finds the library beside it wherever the prefix is.
  if(NOT WIN32)
    # An absolute library folder stays where it was named.
    if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
      set(tool_rpath "${CMAKE_INSTALL_LIBDIR}")
    else()
      file(RELATIVE_PATH tool_to_lib /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
      set(tool_rpath "$ORIGIN/${tool_to_lib}")
    endif()
    set_target_properties(wmfslice_cli PROPERTIES INSTALL_RPATH "${tool_rpath}")
  endif()
  install(TARGETS wmfslice_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(EXPORT wmfsliceTargets NAMESPACE wmfslice:: FILE wmfsliceTargets.cmake
        DESTINATION ${WMFSLICE_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/wmfsliceConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/wmfsliceConfig.cmake
                              INSTALL_DESTINATION ${WMFSLICE_CMAKE_DIR})
# find_package(wmfslice 0.1) takes any later 0.x: the SONAME (WMFSLICE_SOVERSION)
# changes only with the ABI, and then with a new major version.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/wmfsliceConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/wmfsliceConfig.cmake
              ${PROJECT_BINARY_DIR}/wmfsliceConfigVersion.cmake
        DESTINATION ${WMFSLICE_CMAKE_DIR})

# pkg-config: relative folders are written relative to the .pc file, so that
# the package works from whatever prefix cmake --install was given; an
# absolute folder is written as it is.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(WMFSLICE_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(WMFSLICE_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
else()
  file(RELATIVE_PATH pc_to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
  string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
  set(WMFSLICE_PC_PREFIX "\${pcfiledir}/${pc_to_prefix}")
  set(WMFSLICE_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(WMFSLICE_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(WMFSLICE_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/wmfslice.pc.in ${PROJECT_BINARY_DIR}/wmfslice.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/wmfslice.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The licence and the changes, in the package's documentation folder
# (share/doc/wmfslice).
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(TARGET wmfslice_cli AND NOT WIN32)
  include(${PROJECT_SOURCE_DIR}/cmake/Manual.cmake)
  # Relative to the prefix by default, where bash-completion looks under every
  # folder of XDG_DATA_DIRS; a system install may give
  # $(pkg-config --variable=completionsdir bash-completion) instead.
  set(WMFSLICE_BASH_COMPLETION_DIR "${CMAKE_INSTALL_DATADIR}/bash-completion/completions"
      CACHE STRING "Where the bash completion of the wmfslice tool is installed")
  install(FILES ${PROJECT_SOURCE_DIR}/cli/wmfslice.bash DESTINATION ${WMFSLICE_BASH_COMPLETION_DIR}
          RENAME wmfslice)
endif()
