#!/usr/bin/env bash
# CI stage: the WebAssembly build.
#  1. installs what it needs (Debian's emscripten, GoogleTest's sources, and
#     Debian's node when there is no node at all);
#  2. builds the wasm preset: the filter core (static), the builder, the
#     reference host and the core tests, GoogleTest built from its sources;
#  3. runs the tests under node through ctest (the thread tests skip there).
# Exits non-zero on any failure. Run as root on Debian 12 (or with the
# packages already installed). WMFSLICE_JOBS sets the parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive
jobs=${WMFSLICE_JOBS:-$(nproc)}

step() { echo "== ci-wasm: $*"; }

# --- 1. Packages -------------------------------------------------------------
packages=(emscripten libgtest-dev cmake make)
command -v node >/dev/null || packages+=(nodejs)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "ci-wasm: needs (as root): apt-get update && apt-get install ${missing[*]}" >&2
    exit 1
  fi
  step "installing ${missing[*]}"
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
fi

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
echo "ci-wasm: passed"
