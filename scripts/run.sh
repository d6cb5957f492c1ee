#!/usr/bin/env bash
# Builds wmfslice and shows what the filter tells its host about the bundled sample.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" >/dev/null
mkdir -p build/samples
build/wmfslice-make-samples build/samples
build/wmfslice trace build/samples/sample.wmf
