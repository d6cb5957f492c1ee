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

if(TARGET wmfslice_cli)
  # The tool finds the library beside it wherever the prefix is.
  if(NOT WIN32)
    file(RELATIVE_PATH tool_to_lib /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
    set_target_properties(wmfslice_cli PROPERTIES INSTALL_RPATH "$ORIGIN/${tool_to_lib}")
  endif()
  install(TARGETS wmfslice_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(EXPORT wmfsliceTargets NAMESPACE wmfslice:: FILE wmfsliceTargets.cmake
        DESTINATION ${WMFSLICE_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/wmfsliceConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/wmfsliceConfig.cmake
                              INSTALL_DESTINATION ${WMFSLICE_CMAKE_DIR})
# The ABI is the C header's: a new major version is a new SONAME.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/wmfsliceConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/wmfsliceConfig.cmake
              ${PROJECT_BINARY_DIR}/wmfsliceConfigVersion.cmake
        DESTINATION ${WMFSLICE_CMAKE_DIR})

# pkg-config: paths relative to the .pc file, so that the package works from
# whatever prefix cmake --install was given.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(WMFSLICE_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH pc_to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
  string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
  set(WMFSLICE_PC_PREFIX "\${pcfiledir}/${pc_to_prefix}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/wmfslice.pc.in ${PROJECT_BINARY_DIR}/wmfslice.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/wmfslice.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
