# The svg subcommand's renderer: the SVG host library, built beside the tool,
# and the conversion library over it that every subcommand calls.
# Debian builds no libpng for MinGW, which the renderer writes bitmaps with:
# the Windows tool goes without the subcommand (windows/ gives the stub), and
# without png and pdf, which draw its pictures; its conversion library does
# info, trace and json.
if(WIN32)
  get_target_property(sources wmfslice_cli SOURCES)
  list(FILTER sources EXCLUDE REGEX "(svg_(command|output)|raster_command)\\.cpp$")
  set_target_properties(wmfslice_cli PROPERTIES SOURCES "${sources}")
  add_subdirectory(${PROJECT_SOURCE_DIR}/host/convert ${PROJECT_BINARY_DIR}/host/convert)
  target_link_libraries(wmfslice_cli PRIVATE wmfslice_svg)
  return()
endif()
add_subdirectory(${PROJECT_SOURCE_DIR}/host/svg ${PROJECT_BINARY_DIR}/host/svg)
add_subdirectory(${PROJECT_SOURCE_DIR}/host/convert ${PROJECT_BINARY_DIR}/host/convert)
target_link_libraries(wmfslice_cli PRIVATE wmfslice_svg)
include(${CMAKE_CURRENT_LIST_DIR}/raster.cmake)
