#!/usr/bin/env bash
# Builds wmfslice and converts the bundled sample metafile to SVG.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" >/dev/null
mkdir -p build/samples
build/wmfslice-make-samples build/samples
build/wmfslice svg build/samples/sample.wmf -o build/samples/sample.svg
echo "wrote $PWD/build/samples/sample.svg (from build/samples/sample.wmf)"
echo "see what the filter told its host: build/wmfslice trace build/samples/sample.wmf"
