# The fuzz drive (wmfslice_fuzz/drive.h): one stream through the filter, built
# with the heap layer's test switches, with a host that checks and counts
# every call. The fuzz targets, their replayers and the tests link it;
# wmfslice_fuzz/svg_options.h, the SVG target's reading of the control
# bytes, comes with it for those that link the SVG host too.
add_library(wmfslice_fuzz_drive STATIC ${CMAKE_CURRENT_LIST_DIR}/drive.cpp)
target_include_directories(wmfslice_fuzz_drive PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(wmfslice_fuzz_drive PUBLIC wmfslice_testable PRIVATE wmfslice_warnings)
