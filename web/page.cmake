# The page (with the JavaScript module, emscripten only): build-wasm/web/,
# opened as it is from file:// or served by any static server.
set(WMFSLICE_PAGE_DIR ${PROJECT_BINARY_DIR}/web)
set(page_sources index.html page.css page.js zip.js worker.js assemble.mjs)
list(TRANSFORM page_sources PREPEND ${PROJECT_SOURCE_DIR}/web/)
add_custom_command(
  OUTPUT ${WMFSLICE_PAGE_DIR}/index.html ${WMFSLICE_PAGE_DIR}/worker-source.js
  COMMAND ${WMFSLICE_NODE} ${PROJECT_SOURCE_DIR}/web/assemble.mjs ${WMFSLICE_PAGE_DIR}
          $<TARGET_FILE:wmfslice_js>
  DEPENDS wmfslice_js ${page_sources} ${CMAKE_CURRENT_SOURCE_DIR}/wmfslice.mjs
  COMMENT "The page in ${WMFSLICE_PAGE_DIR}")
add_custom_target(wmfslice_web ALL DEPENDS ${WMFSLICE_PAGE_DIR}/index.html)
