# The svg subcommand's renderer: the SVG host library, built beside the tool.
add_subdirectory(${PROJECT_SOURCE_DIR}/host/svg ${PROJECT_BINARY_DIR}/host/svg)
target_link_libraries(wmfslice_cli PRIVATE wmfslice_svg)
