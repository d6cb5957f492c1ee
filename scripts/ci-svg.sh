#!/usr/bin/env bash
# CI stage: the SVG host drawn by a real browser. Installs Debian's Chromium,
# then runs the browser test that scripts/test.sh skipped without it.
set -euo pipefail
cd "$(dirname "$0")/.."
WMFSLICE_EXTRA_PACKAGES="chromium ${WMFSLICE_EXTRA_PACKAGES:-}" scripts/install-deps.sh
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$(nproc)" --target test_svg_browser
build-ci/test_svg_browser --gtest_brief=1
