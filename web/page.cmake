# The page (with the JavaScript module, emscripten only): build-wasm/web/,
# opened as it is from file:// or served by any static server.
#
# Its zip is fflate's, from the npm registry: scripts/build-web.sh installs
# it with npm ci from web/package-lock.json into WMFSLICE_PAGE_NPM_DIR;
# nothing is downloaded here.
set(WMFSLICE_PAGE_DIR ${PROJECT_BINARY_DIR}/web)
set(WMFSLICE_PAGE_NPM_DIR ${PROJECT_BINARY_DIR}/npm CACHE PATH
    "Where npm ci installed the page's libraries (web/package-lock.json)")
set(fflate ${WMFSLICE_PAGE_NPM_DIR}/node_modules/fflate)
set(page_sources index.html page.css page.js worker.js assemble.mjs package-lock.json)
list(TRANSFORM page_sources PREPEND ${PROJECT_SOURCE_DIR}/web/)
if(EXISTS ${fflate}/umd/index.js)
  add_custom_command(
    OUTPUT ${WMFSLICE_PAGE_DIR}/index.html ${WMFSLICE_PAGE_DIR}/worker-source.js
           ${WMFSLICE_PAGE_DIR}/fflate.js
    COMMAND ${WMFSLICE_NODE} ${PROJECT_SOURCE_DIR}/web/assemble.mjs ${WMFSLICE_PAGE_DIR}
            $<TARGET_FILE:wmfslice_js> ${fflate}
    DEPENDS wmfslice_js ${page_sources} ${CMAKE_CURRENT_SOURCE_DIR}/wmfslice.mjs
            ${fflate}/umd/index.js
    COMMENT "The page in ${WMFSLICE_PAGE_DIR}")
  add_custom_target(wmfslice_web ALL DEPENDS ${WMFSLICE_PAGE_DIR}/index.html)
else()
  # The core and the module build without it; the page says what it lacks.
  message(STATUS "No fflate in ${WMFSLICE_PAGE_NPM_DIR}: scripts/build-web.sh installs it for the page")
  add_custom_target(
    wmfslice_web
    COMMAND ${CMAKE_COMMAND} -E echo
            "The page needs fflate in ${WMFSLICE_PAGE_NPM_DIR}: run scripts/build-web.sh (npm ci)"
    COMMAND ${CMAKE_COMMAND} -E false)
endif()
