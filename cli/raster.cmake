# The png and pdf subcommands: the SVG renderer's pictures drawn by librsvg
# and cairo. Optional: without them raster_unavailable.cpp stands in, as it
# does on Windows, where svg.cmake does not include this file.
find_package(PkgConfig)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(WMFSLICE_RSVG IMPORTED_TARGET GLOBAL librsvg-2.0 cairo cairo-pdf cairo-png
                    gio-2.0)
endif()
get_target_property(sources wmfslice_cli SOURCES)
if(WMFSLICE_RSVG_FOUND)
  list(FILTER sources EXCLUDE REGEX "raster_unavailable\\.cpp$")
  add_subdirectory(${PROJECT_SOURCE_DIR}/host/raster ${PROJECT_BINARY_DIR}/host/raster)
  target_link_libraries(wmfslice_cli PRIVATE wmfslice_raster)
else()
  message(STATUS "librsvg-2.0 or cairo not found: wmfslice is built without png and pdf")
  list(FILTER sources EXCLUDE REGEX "raster_command\\.cpp$")
endif()
set_target_properties(wmfslice_cli PROPERTIES SOURCES "${sources}")
