#!/usr/bin/env bash
# CI stage: the 32-bit Windows build and the Linux package.
#  1. installs what it needs (i386 architecture, MinGW-w64, Wine);
#  2. builds the mingw preset and runs its tests under Wine (the DLL's export
#     and import tables, the Windows test program, Linux test programs
#     rebuilt against the DLL);
#  3. compares the Windows tool's output (traces, JSON, info and SVGs) with
#     the Linux tool's, byte for byte, over the bundled samples, the
#     builder-made trace cases and every file of ../shared/corpus (when
#     present), and its SVGs written by -o and -d with those it prints;
#  4. installs the Linux build and builds the C example against it with
#     pkg-config and with find_package.
# Exits non-zero on any failure. Run as root on Debian 12 (or with the
# packages already installed).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
export DEBIAN_FRONTEND=noninteractive
jobs=$(nproc)

step() { echo "== ci-windows: $*"; }

# --- 1. Packages -------------------------------------------------------------
packages=(g++-mingw-w64-i686 wine wine32 libgtest-dev libcli11-dev nlohmann-json3-dev
          cmake pkg-config build-essential)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "ci-windows: needs (as root): dpkg --add-architecture i386 && apt-get update &&" \
         "apt-get install ${missing[*]}" >&2
    exit 1
  fi
  step "installing ${missing[*]}"
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# Wine in a prefix of its own under the build folder, without the Mono and
# Gecko installers (there is no network for them), quiet. One server, kept
# running until this script ends, with Wine's own helper processes started
# here once: started by a test program instead, they would hold its output
# pipe open and ctest would wait for them.
export WINEPREFIX=$root/build-mingw/wine-prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml="
mkdir -p "$WINEPREFIX"
wineserver_started=0
stop_wine() {
  if [ $wineserver_started -eq 1 ]; then wineserver -k 2>/dev/null || true; fi
}
trap stop_wine EXIT
step "starting Wine"
wineserver -p
wineserver_started=1
wineboot -i >/dev/null 2>&1

# --- 2. Windows build and tests ----------------------------------------------
step "building the mingw preset"
cmake --preset mingw >/dev/null
cmake --build --preset mingw -j "$jobs"
dll=$root/build-mingw/wmfslice.dll
step "wmfslice.dll tables (objdump -p)"
objdump -p "$dll" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p'
objdump -p "$dll" | sed -n '/DLL Name:/,/^$/p'
step "Windows tests under Wine"
# Under load, Wine now and then crashes a test program as it exits, after
# all its tests passed. A failed test is run once more, alone, and named
# here; one that fails again fails the stage.
if ! ctest --preset mingw -j "$jobs"; then
  echo "ci-windows: running the failed Windows tests once more, one at a time" >&2
  ctest --preset mingw --rerun-failed -j 1
fi

# --- 3. Linux build, and the comparison of the two tools ---------------------
step "building the Linux library and tool"
cmake -S . -B build-install -DWMFSLICE_WERROR=ON -DWMFSLICE_BUILD_TESTS=OFF \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX="$root/build-install/prefix" >/dev/null
cmake --build build-install -j "$jobs"
linux_tool=$root/build-install/wmfslice
windows_tool=$root/build-mingw/wmfslice.exe

compare=$root/build-install/compare
rm -rf "$compare"
mkdir -p "$compare/samples" "$compare/cases"
"$root/build-install/wmfslice-make-samples" "$compare/samples"
(cd "$compare/cases" && wine "$root/build-mingw/wmfslice-make-trace-cases.exe" .)

# Runs one tool over every .wmf of a folder (names relative to it), in
# parallel, keeping stdout and the exit code of each run.
run_tool() { # linux|windows folder out-folder mode
  mkdir -p "$3"
  (
    export WMFSLICE_KIND=$1 WMFSLICE_OUT=$3 WMFSLICE_MODE=$4
    export WMFSLICE_LINUX=$linux_tool WMFSLICE_WINDOWS=$windows_tool
    cd "$2"
    # shellcheck disable=SC2016 # expanded by the inner shell; the mode split into words on purpose
    find . -maxdepth 1 -name '*.wmf' -printf '%f\n' | sort | xargs -d '\n' -n 1 -P "$jobs" bash -c '
      if [ "$WMFSLICE_KIND" = linux ]; then "$WMFSLICE_LINUX" $WMFSLICE_MODE "$1"
      else wine "$WMFSLICE_WINDOWS" $WMFSLICE_MODE "$1"; fi >"$WMFSLICE_OUT/$1.out" 2>/dev/null
      echo "exit $?" >>"$WMFSLICE_OUT/$1.out"' _
  )
}

passed=0
failed=0
compare_folder() { # label folder
  local label=$1 folder=$2
  for mode in "trace" "trace --break-at-end-only" "trace --extended" "json" "json --extended" "info" \
              "svg" "svg --plain"; do
    local out=$compare/out/$label/${mode// /_}
    run_tool linux "$folder" "$out/linux" "$mode"
    run_tool windows "$folder" "$out/windows" "$mode"
    local n=0 bad=0
    for f in "$out/linux"/*.out; do
      n=$((n + 1))
      if ! cmp -s "$f" "$out/windows/$(basename "$f")"; then
        bad=$((bad + 1))
        echo "DIFFERENT: wmfslice $mode $folder/$(basename "$f" .out)"
        diff "$f" "$out/windows/$(basename "$f")" | head -5 || true
      fi
    done
    echo "$label, $mode: $n files, $bad different"
    passed=$((passed + n - bad))
    failed=$((failed + bad))
  done
}

step "comparing the Windows tool with the Linux tool"
compare_folder samples "$compare/samples"
compare_folder cases "$compare/cases"
corpus=$root/../shared/corpus
if [ -d "$corpus" ]; then
  compare_folder corpus "$corpus"
else
  echo "no corpus at $corpus: its comparison skipped"
fi
# The SVGs the Windows tool writes to files, one by -o and every one by -d,
# are the ones it printed above (which matched Linux's), for each file that
# converted.
for folder in samples cases; do
  out=$compare/out/$folder/svg
  wine "$windows_tool" -q svg -d "$out/windows-d" "$compare/$folder"/*.wmf 2>/dev/null || true
  for f in "$compare/$folder"/*.wmf; do
    name=$(basename "$f" .wmf)
    printed=$out/windows/$name.wmf.out
    [ "$(tail -n 1 "$printed")" = "exit 0" ] || continue
    if wine "$windows_tool" svg "$f" -o "$out/$name-o.svg" 2>/dev/null &&
       cmp -s <(head -c -7 "$printed") "$out/$name-o.svg" && # less "exit 0\n"
       cmp -s "$out/$name-o.svg" "$out/windows-d/$name.svg"; then
      passed=$((passed + 1))
    else
      echo "DIFFERENT: wmfslice.exe svg -o or -d against its stdout on $f"
      failed=$((failed + 1))
    fi
  done
done

# A file that is not there fails the same way on both.
missing_out=$compare/out/missing
mkdir -p "$missing_out"
"$linux_tool" trace no-such-file.wmf >"$missing_out/linux" 2>/dev/null || echo "exit $?" >>"$missing_out/linux"
wine "$windows_tool" trace no-such-file.wmf >"$missing_out/windows" 2>/dev/null || echo "exit $?" >>"$missing_out/windows"
if cmp -s "$missing_out/linux" "$missing_out/windows" && grep -q "exit 1" "$missing_out/linux"; then
  passed=$((passed + 1))
else
  echo "DIFFERENT: a missing file: $(cat "$missing_out/linux") / $(cat "$missing_out/windows")"
  failed=$((failed + 1))
fi
# png and pdf, which the Windows tool lacks, fail as a usage error that says why.
for command in png pdf; do
  if message=$(wine "$windows_tool" "$command" "$compare/samples/sample.wmf" -o x 2>&1 >/dev/null); then
    status=0
  else
    status=$?
  fi
  if [ "$status" -eq 2 ] && grep -q "^wmfslice: $command is not in this build" <<<"$message"; then
    passed=$((passed + 1))
  else
    echo "UNEXPECTED: wmfslice.exe $command gave exit $status: $message"
    failed=$((failed + 1))
  fi
done

# --- 4. Install and the C example ---------------------------------------------
step "installing the Linux build and building the C example against it"
prefix=$root/build-install/prefix
rm -rf "$prefix"
cmake --install build-install >/dev/null
for f in include/wmfslice/wmfslice.h lib/pkgconfig/wmfslice.pc lib/cmake/wmfslice/wmfsliceConfig.cmake \
         lib/cmake/wmfslice/wmfsliceConfigVersion.cmake bin/wmfslice; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
soname=$(objdump -p "$prefix/lib/libwmfslice.so" | awk '/SONAME/ {print $2}')
[ "$soname" = libwmfslice.so.0 ] || { echo "SONAME is '$soname'"; exit 1; }
"$prefix/bin/wmfslice" trace "$compare/samples/sample.wmf" >/dev/null

examples=$root/build-install/examples
rm -rf "$examples"
mkdir -p "$examples/pkg-config"
PKG_CONFIG_PATH=$prefix/lib/pkgconfig
export PKG_CONFIG_PATH
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Werror examples/print_header.c $(pkg-config --cflags --libs wmfslice) \
   -Wl,-rpath,"$(pkg-config --variable=libdir wmfslice)" -o "$examples/pkg-config/print_header"
cmake -S examples -B "$examples/cmake" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$examples/cmake"

check_example() { # file
  local with_pc with_cmake bounds expected
  with_pc=$("$examples/pkg-config/print_header" "$1")
  with_cmake=$("$examples/cmake/print_header" "$1")
  [ "$with_pc" = "$with_cmake" ] || { echo "the two example builds disagree on $1"; return 1; }
  # The bounds it prints are the ones the tool's trace shows.
  bounds=$(grep '^bounds:' <<<"$with_pc")
  expected=$("$linux_tool" trace "$1" | sed -n 's/^SetPictureHeader .*boundsLeft=\([-0-9]*\) boundsTop=\([-0-9]*\) boundsRight=\([-0-9]*\) boundsBottom=\([-0-9]*\) .*/bounds: \1 \2 \3 \4/p')
  [ "$bounds" = "$expected" ] || { echo "example: '$bounds', tool: '$expected' for $1"; return 1; }
}
"$examples/cmake/print_header" "$compare/samples/sample.wmf"
for f in "$compare/samples"/*.wmf; do
  if check_example "$f"; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
done

# The same example as a 32-bit Windows host, against the Windows install:
# it must tell what the Linux one tells (its own output has CR LF ends).
step "building the C example against the installed DLL and running it under Wine"
winprefix=$root/build-mingw/install
rm -rf "$winprefix"
cmake --install build-mingw --prefix "$winprefix" >/dev/null
# shellcheck disable=SC2046
i686-w64-mingw32-gcc-posix -std=c99 -Wall -Wextra -Werror examples/print_header.c \
  $(PKG_CONFIG_PATH=$winprefix/lib/pkgconfig pkg-config --cflags --libs wmfslice) \
  -o "$winprefix/bin/print_header.exe"
for f in "$compare/samples"/*.wmf "$compare/cases/text.wmf" "$compare/cases/bitmaps.wmf"; do
  if [ "$(wine "$winprefix/bin/print_header.exe" "$f" | tr -d '\r')" = "$("$examples/cmake/print_header" "$f")" ]; then
    passed=$((passed + 1))
  else
    echo "DIFFERENT: the Windows example on $f"
    failed=$((failed + 1))
  fi
done

echo "ci-windows: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
