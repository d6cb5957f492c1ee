#!/usr/bin/env bash
# Builds the JavaScript module and the page with Debian's emscripten (preset
# wasm): the npm package in build-wasm/js/package/ (npm pack works there) and
# the page in build-wasm/web/, with fflate from the npm registry (npm ci of
# web/package-lock.json). Open build-wasm/web/index.html, or serve it:
#   python3 -m http.server -d build-wasm/web 8000
set -euo pipefail
cd "$(dirname "$0")/.."
extra="emscripten nodejs"
command -v npm >/dev/null || extra+=" npm"
WMFSLICE_EXTRA_PACKAGES="$extra ${WMFSLICE_EXTRA_PACKAGES:-}" scripts/install-deps.sh
# emscripten's tools find their node modules (acorn) in Debian's folder.
export NODE_PATH=/usr/share/nodejs
# The page's libraries (fflate, its zip), exactly those of the lock file, in
# build-wasm/npm, where web/page.cmake takes them from.
mkdir -p build-wasm/npm
cp web/package.json web/package-lock.json build-wasm/npm/
(cd build-wasm/npm && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null)
cmake --preset wasm >/dev/null
cmake --build --preset wasm -j "${WMFSLICE_JOBS:-6}" --target wmfslice_js_package wmfslice_web
echo "The package: build-wasm/js/package; the page: build-wasm/web/index.html"
# The module's budget: 300 KB gzipped for the wasm and the JavaScript.
package=build-wasm/js/package
raw=$(cat $package/wmfslice-core.mjs $package/wmfslice.mjs | wc -c)
gz=$(cat $package/wmfslice-core.mjs $package/wmfslice.mjs | gzip -9 | wc -c)
echo "The module (wasm inside): $raw bytes, $gz gzipped"
if [ "$gz" -gt 307200 ]; then
  echo "The module passes its budget of 300 KB gzipped" >&2
  exit 1
fi
