#!/usr/bin/env bash
# Writes the stored SVGs of tests/golden/ anew from the current renderer, and
# the browser's renderings of them when Chromium is installed. Run it when a
# change of the SVG output is meant; review the difference before committing.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${WMFSLICE_GOLDEN_BUILD:-build-golden}
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" --target test_svg_golden test_svg_browser wmfslice_cli \
  wmfslice-make-samples >/dev/null
WMFSLICE_UPDATE_GOLDEN=1 "$build/test_svg_golden" --gtest_brief=1
chromium=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$chromium" ]; then
  echo "chromium is not installed: the browser renderings (tests/golden/*.png, docs/sample.png) are unchanged" >&2
  exit 0
fi
WMFSLICE_UPDATE_GOLDEN=1 "$build/test_svg_browser" --gtest_brief=1

# The README's picture: the bundled sample as a browser draws its SVG.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/wmfslice-make-samples" "$work"
"$build/wmfslice" svg "$work/sample.wmf" -o "$work/sample.svg"
size=$(sed -n 's/.* width="\([0-9.]*\)px" height="\([0-9.]*\)px".*/\1 \2/p' "$work/sample.svg" | head -n 1)
read -r w h <<<"$size"
w=$(printf '%.0f' "$w")
h=$(printf '%.0f' "$h")
cat >"$work/page.html" <<HTML
<!DOCTYPE html><html><head><style>html,body{margin:0;background:#fff;overflow:hidden}
img{display:block}</style></head><body><img src="file://$work/sample.svg" width="$w" height="$h"></body></html>
HTML
sandbox=()
[ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)
mkdir -p "$work/profile" docs
"$chromium" --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync --hide-scrollbars --force-device-scale-factor=1 \
  --user-data-dir="$work/profile" "${sandbox[@]}" --window-size="$w,$h" \
  --screenshot="$PWD/docs/sample.png" "file://$work/page.html" >/dev/null 2>&1
git status --short tests/golden docs/sample.png
