# The manual page wmfslice(1), built from docs/wmfslice.1.scd with scdoc when
# it is there; without it the build goes on without the page.
find_program(WMFSLICE_SCDOC scdoc)
if(NOT WMFSLICE_SCDOC)
  message(STATUS "scdoc not found: the manual page wmfslice(1) is not built "
                 "(Debian: apt-get install scdoc)")
  return()
endif()
configure_file(${PROJECT_SOURCE_DIR}/docs/wmfslice.1.scd ${PROJECT_BINARY_DIR}/wmfslice.1.scd
               @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/wmfslice.1
                   COMMAND sh -c "\"$0\" < \"$1\" > \"$2\"" ${WMFSLICE_SCDOC}
                           ${PROJECT_BINARY_DIR}/wmfslice.1.scd ${PROJECT_BINARY_DIR}/wmfslice.1
                   DEPENDS ${PROJECT_BINARY_DIR}/wmfslice.1.scd
                   COMMENT "Building the manual page wmfslice.1" VERBATIM)
add_custom_target(wmfslice_manual ALL DEPENDS ${PROJECT_BINARY_DIR}/wmfslice.1)
install(FILES ${PROJECT_BINARY_DIR}/wmfslice.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
