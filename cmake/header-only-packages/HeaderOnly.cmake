# Header-only Debian libraries for the cross builds (MinGW, emscripten).
# Their own package files point at /usr/include, which must not come before
# the cross compiler's own headers, so each library's folder is linked alone
# into a folder of the build tree and that folder becomes the imported
# target's include directory.
function(wmfslice_header_only_target target)
  if(TARGET ${target})
    return()
  endif()
  set(staged ${CMAKE_BINARY_DIR}/header-only)
  foreach(folder ${ARGN})
    if(NOT EXISTS /usr/include/${folder})
      message(FATAL_ERROR "/usr/include/${folder} is missing: install its Debian package")
    endif()
    if(NOT EXISTS ${staged}/${folder})
      file(MAKE_DIRECTORY ${staged})
      file(CREATE_LINK /usr/include/${folder} ${staged}/${folder} SYMBOLIC)
    endif()
  endforeach()
  add_library(${target} INTERFACE IMPORTED)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${staged})
endfunction()
