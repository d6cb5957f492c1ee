#!/usr/bin/env bash
# CI: the Python module. Its tests (pytest, with the batch on a local Dask
# cluster) over the build tree's package, then the documented install: a
# wheel from that package into a fresh virtual environment, imported and
# used from outside the repository.
set -euo pipefail
cd "$(dirname "$0")/.."
# Debian's interpreter, whatever else is first on the PATH: the module's
# test and batch packages are Debian's.
python=/usr/bin/python3
packages=(python3-pytest python3-distributed python3-tqdm python3-build python3-setuptools
          python3-wheel python3-venv)
if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -qq "${packages[@]}" >/dev/null
fi

build=build-ci
[ -d "$build" ] || cmake --preset ci >/dev/null
cmake --build "$build" -j "$(nproc)" --target wmfslice_python wmfslice_cli wmfslice-make-large wmfslice-make-samples >/dev/null

echo "-- pytest"
PYTHONPATH="$build/python" WMFSLICE_BUILD="$build" "$python" -m pytest -q -p no:cacheprovider \
  python/tests

echo "-- wheel"
rm -rf "$build/wheel" "$build/venv"
"$python" -m build --no-isolation --wheel --outdir "$build/wheel" "$build/python" >/dev/null
wheel=("$build"/wheel/wmfslice-*.whl)
echo "${wheel[0]##*/}"
"$python" -m venv "$build/venv"
"$build/venv/bin/pip" install -q --no-index "${wheel[0]}"
sample=$(mktemp -d)
trap 'rm -rf "$sample"' EXIT
"$build/wmfslice-make-samples" "$sample" >/dev/null
picture=$(find "$sample" -name '*.wmf' | head -1)
[ -n "$picture" ] || { echo "no sample metafile was made" >&2; exit 1; }
(cd "$sample" && "$OLDPWD/$build/venv/bin/python" -c \
  "import sys, wmfslice; svg = wmfslice.to_svg(sys.argv[1]); assert svg.startswith('<?xml'), svg[:80]; print(svg[:80])" \
  "$picture")
