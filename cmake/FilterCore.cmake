# The filter core: built once as the product's shared library and once as a
# static library for the unit tests, whose heap layer can fail on request.
set(WMFSLICE_CORE_SOURCES
    src/platform/global_heap.cpp
    src/input/read_buffer.cpp
    src/interface/entry_points.cpp
    src/interface/info_and_state.cpp
    src/open/stream_open.cpp
    src/open/section.cpp
    src/records/record_loop.cpp
    src/records/state_attributes.cpp
    src/records/mapping.cpp
    src/records/objects.cpp
    src/records/lines_polygons.cpp
    src/records/shapes.cpp
    src/records/text.cpp
    src/records/formatted_text.cpp
    src/records/embedded_bitmaps.cpp
    src/records/blits.cpp
    src/records/clipping.cpp
    src/records/regions.cpp)
list(TRANSFORM WMFSLICE_CORE_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/)

# The format's record-function names, one header shared by the filter, the
# builder, the hosts and the tests; never installed.
add_library(wmfslice_record_functions INTERFACE)
target_include_directories(wmfslice_record_functions INTERFACE ${PROJECT_SOURCE_DIR}/src/format)

function(wmfslice_core_settings target)
  # Installed, the include folder is the one install(TARGETS ... INCLUDES) names.
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PRIVATE wmfslice_warnings wmfslice_record_functions)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
  endif()
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden
                                             VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# WebAssembly has no shared library to load: the module links the core in.
if(EMSCRIPTEN)
  add_library(wmfslice STATIC ${WMFSLICE_CORE_SOURCES})
else()
  add_library(wmfslice SHARED ${WMFSLICE_CORE_SOURCES})
endif()
wmfslice_core_settings(wmfslice)
set_target_properties(wmfslice PROPERTIES VERSION ${PROJECT_VERSION}
                                          SOVERSION ${WMFSLICE_SOVERSION})
if(WIN32)
  target_compile_definitions(wmfslice PRIVATE WMFSLICE_BUILDING_DLL)
  target_sources(wmfslice PRIVATE ${PROJECT_SOURCE_DIR}/src/platform/dll_main.cpp
                                  ${PROJECT_SOURCE_DIR}/src/wmfslice.def)
  if(MINGW)
    include(${PROJECT_SOURCE_DIR}/cmake/WindowsDll.cmake)
  endif()
elseif(NOT EMSCRIPTEN)
  target_link_options(wmfslice PRIVATE
                      "-Wl,--version-script=${PROJECT_SOURCE_DIR}/src/wmfslice.map")
  set_property(TARGET wmfslice APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/src/wmfslice.map)
endif()
add_library(wmfslice::wmfslice ALIAS wmfslice)

# For tests: the same code, with the heap layer's failure switch, and the
# internal headers visible.
add_library(wmfslice_testable STATIC ${WMFSLICE_CORE_SOURCES})
wmfslice_core_settings(wmfslice_testable)
target_compile_definitions(wmfslice_testable PUBLIC WMFSLICE_HEAP_TESTING WMFSLICE_STATIC)
target_include_directories(wmfslice_testable PUBLIC ${PROJECT_SOURCE_DIR}/src)
