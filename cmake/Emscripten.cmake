# The WebAssembly build (preset wasm, Debian's emscripten): the filter core as
# a static library, the builder, the reference host and the core tests, which
# run under node.

# The header-only libraries from the build machine's /usr/include, each
# folder alone (see cmake/header-only-packages/): the whole of /usr/include
# would put glibc's headers before emscripten's.
set(CLI11_DIR ${CMAKE_CURRENT_LIST_DIR}/header-only-packages CACHE PATH "")
set(nlohmann_json_DIR ${CMAKE_CURRENT_LIST_DIR}/header-only-packages CACHE PATH "")

# emcc runs its JavaScript passes with node when it links at -O2 and up (the
# module, not the tests), and they need Debian's node modules (acorn), where
# a node not built by Debian does not look: given here, a plain
# cmake --build works as well as the preset.
set(WMFSLICE_NODE_PATH /usr/share/nodejs CACHE PATH "Debian's node modules, for emcc")
foreach(lang C CXX)
  set(CMAKE_${lang}_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${WMFSLICE_NODE_PATH})
endforeach()

# Programs that run under node (the tests, the builder's tools): the .wasm
# inside the .js (node 18 and later have fetch(), which the generated loader
# then uses on a file path and fails with), the machine's own file system
# (the corpus, the golden files, temporary folders), a heap that grows as
# natively, and stdout flushed when main returns. Linked at -O1: the
# objects keep the build type's optimisation, and binaryen's -O3 passes over
# each linked program took more than half of the stage's time, for tests
# that run no faster for them.
function(wmfslice_node_program target)
  target_link_options(${target} PRIVATE -sSINGLE_FILE=1 -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1
                      -sEXIT_RUNTIME=1 -O1)
endfunction()
