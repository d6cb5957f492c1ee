# The svg subcommand's renderer: the SVG host library, built beside the tool,
# and the conversion library over it that every subcommand calls.
add_subdirectory(${PROJECT_SOURCE_DIR}/host/svg ${PROJECT_BINARY_DIR}/host/svg)
if(WIN32)
  # svg_output.cpp is the POSIX write path (signals, descriptors); on Windows
  # the conversion library writes the files itself. Debian builds no librsvg
  # or cairo for MinGW: png and pdf stay out (raster_unavailable.cpp says so).
  get_target_property(sources wmfslice_cli SOURCES)
  list(FILTER sources EXCLUDE REGEX "(svg_output|raster_command)\\.cpp$")
  set_target_properties(wmfslice_cli PROPERTIES SOURCES "${sources}")
else()
  # Before the conversion library, whose wmfs_draw draws with the rasteriser
  # when raster.cmake makes it.
  include(${CMAKE_CURRENT_LIST_DIR}/raster.cmake)
endif()
add_subdirectory(${PROJECT_SOURCE_DIR}/host/convert ${PROJECT_BINARY_DIR}/host/convert)
target_link_libraries(wmfslice_cli PRIVATE wmfslice_svg)
