#!/usr/bin/env bash
# The JavaScript module and the page against the native tool: the node test
# (one corpus file of each source; WMFSLICE_FULL_CORPUS=1 for every file) and
# the browser test in headless Chromium (from file:// and from a local
# server, and a picture drawn only when asked). Builds the page
# (scripts/build-web.sh) and, unless WMFSLICE_NATIVE names one, the native
# tool and wmfslice-make-large (beside it) in build-ci. Called at the end of ci-wasm.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
WMFSLICE_EXTRA_PACKAGES="chromium chromium-driver python3-selenium ${WMFSLICE_EXTRA_PACKAGES:-}" \
  scripts/install-deps.sh
scripts/build-web.sh
native=${WMFSLICE_NATIVE:-build-ci/wmfslice}
if [ -z "${WMFSLICE_NATIVE:-}" ]; then
  cmake --preset ci >/dev/null
  cmake --build --preset ci -j "${WMFSLICE_JOBS:-6}" --target wmfslice_cli wmfslice-make-large
fi
make_large=$(dirname "$native")/wmfslice-make-large
WMFSLICE_NATIVE="$native" node --test js/test/
# The package packs: its files, nothing else.
rm -f build-wasm/js/wmfslice-*.tgz
(cd build-wasm/js/package && npm pack --silent --pack-destination .. >/dev/null)
packed=$(tar -tzf build-wasm/js/wmfslice-*.tgz | sort | tr '\n' ' ')
expected="package/LICENSE package/README.md package/package.json package/wmfslice-core.mjs package/wmfslice.mjs "
if [ "$packed" != "$expected" ]; then
  echo "npm pack packed: $packed; expected: $expected" >&2
  exit 1
fi
# Debian's python3, which has python3-selenium, whatever python3 is first on PATH.
# A picture of too many elements to draw unasked (60,000 texts): the page
# offers it on a button, and draws it then.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$make_large" text 300000 "$work/many-texts.wmf" 1
/usr/bin/python3 web/test/browser_test.py --page build-wasm/web --native "$native" \
  --large "$work/many-texts.wmf"
