#!/usr/bin/env bash
# CI stage: the WebAssembly build.
#  1. installs what it needs (Debian's emscripten, GoogleTest's sources,
#     chromium, its driver and selenium for the browser test, and Debian's
#     node when there is no node at all) through install-deps.sh;
#  2. builds the wasm preset: the filter core (static), the builder, the
#     reference host, the core tests (GoogleTest built from its sources), the
#     conversion library, the JavaScript module and the page;
#  3. runs the tests under node through ctest (the thread tests skip there);
#  4. runs scripts/test-web.sh: the module against the native tool under
#     node, npm pack, and the page in headless Chromium.
# Exits non-zero on any failure. Run as root on Debian 12 (or with the
# packages already installed). WMFSLICE_JOBS sets the parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive
jobs=${WMFSLICE_JOBS:-$(nproc)}
export WMFSLICE_JOBS=$jobs

step() { echo "== ci-wasm: $*"; }

# --- 1. Packages -------------------------------------------------------------
# install-deps.sh runs apt-get update before it installs what is missing.
extra="emscripten libgtest-dev chromium chromium-driver python3-selenium"
command -v node >/dev/null || extra+=" nodejs"
step "packages"
WMFSLICE_EXTRA_PACKAGES="$extra ${WMFSLICE_EXTRA_PACKAGES:-}" scripts/install-deps.sh

# emcc runs its JavaScript passes with node, which needs Debian's node modules
# (acorn); a node not built by Debian does not look for them there.
node_path=
for folder in /usr/share/nodejs /usr/lib/nodejs; do
  [ -d "$folder" ] && node_path=${node_path:+$node_path:}$folder
done
export NODE_PATH=$node_path${NODE_PATH:+:$NODE_PATH}
step "emcc $(emcc --version | head -1 | sed 's/.*) //'), node $(node --version)"

# --- 2. Build ----------------------------------------------------------------
step "building the wasm preset"
cmake --preset wasm >/dev/null
cmake --build --preset wasm -j "$jobs"

# --- 3. Tests under node -----------------------------------------------------
step "core tests under node"
ctest --preset wasm -j "$jobs"

# --- 4. The module and the page ----------------------------------------------
step "the module under node and the page in headless Chromium"
scripts/test-web.sh
echo "ci-wasm: passed"
