#!/usr/bin/env bash
# Writes the stored SVGs of tests/golden/ anew from the current renderer, and
# the browser's renderings of them when Chromium is installed. Run it when a
# change of the SVG output is meant; review the difference before committing.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${WMFSLICE_GOLDEN_BUILD:-build-golden}
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" --target test_svg_golden test_svg_browser >/dev/null
WMFSLICE_UPDATE_GOLDEN=1 "$build/test_svg_golden" --gtest_brief=1
if command -v chromium >/dev/null || command -v chromium-browser >/dev/null; then
  WMFSLICE_UPDATE_GOLDEN=1 "$build/test_svg_browser" --gtest_brief=1
else
  echo "chromium is not installed: the stored browser renderings (tests/golden/*.png) are unchanged" >&2
fi
git status --short tests/golden
