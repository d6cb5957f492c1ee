#!/usr/bin/env bash
# CI stage: cmake --install, as a packager and a host developer use it.
# One build, installed twice:
#  - relative folders (lib/x86_64-linux-gnu, include), installed to one prefix
#    and then moved to another with --prefix: wmfslice.pc follows the prefix;
#  - absolute folders (PREFIX/lib64, PREFIX/headers).
# For each: the files are there (licence, changes, manual page, completion),
# pkg-config gives folders that exist, the C example builds with pkg-config
# and with find_package and runs, the installed tool runs, man renders the
# page, and bash-completion finds the completion and completes with it.
# Exits non-zero on any failure. Installs what it needs when run as root.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
WMFSLICE_EXTRA_PACKAGES="bash-completion man-db ${WMFSLICE_EXTRA_PACKAGES:-}" scripts/install-deps.sh

build=$root/build-pack
step() { echo "== ci-install: $*"; }
fail() { echo "ci-install: $*" >&2; exit 1; }

configure() { # prefix libdir includedir
  cmake -S . -B "$build" -DWMFSLICE_WERROR=ON -DWMFSLICE_BUILD_TESTS=OFF \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX="$1" \
        -DCMAKE_INSTALL_LIBDIR="$2" -DCMAKE_INSTALL_INCLUDEDIR="$3" >/dev/null
  cmake --build "$build" -j "$(nproc)" >/dev/null
}

samples=$build/samples
check_prefix() { # label prefix libdir includedir (the last two absolute)
  local label=$1 prefix=$2 libdir=$3 includedir=$4
  step "$label: $prefix"
  for f in "$libdir/libwmfslice.so.0" "$libdir/libwmfslice.so" "$includedir/wmfslice/wmfslice.h" \
           "$libdir/libwmfslice_svg.so.0" "$includedir/wmfslice/wmfslice_svg.h" \
           "$libdir/pkgconfig/wmfslice.pc" "$libdir/cmake/wmfslice/wmfsliceConfig.cmake" \
           "$prefix/bin/wmfslice" "$prefix/share/doc/wmfslice/LICENSE" \
           "$prefix/share/doc/wmfslice/CHANGELOG.md" "$prefix/share/man/man1/wmfslice.1" \
           "$prefix/share/bash-completion/completions/wmfslice"; do
    [ -e "$f" ] || fail "$label: not installed: $f"
  done
  cmp -s LICENSE "$prefix/share/doc/wmfslice/LICENSE" || fail "$label: the installed LICENSE differs"

  # pkg-config: every folder it names exists, and they are the install's.
  export PKG_CONFIG_PATH=$libdir/pkgconfig
  [ "$(pkg-config --modversion wmfslice)" = "$("$prefix/bin/wmfslice" --version | cut -d' ' -f2)" ] ||
    fail "$label: pkg-config and the tool disagree on the version"
  local header_version
  header_version=$(printf '#include <wmfslice/wmfslice.h>\nWMFSLICE_VERSION_STRING\n' |
    cc -E -P -I"$includedir" - | tail -1)
  [ "$header_version" = "\"$("$prefix/bin/wmfslice" --version | cut -d' ' -f2)\"" ] ||
    fail "$label: the installed header says version $header_version, the tool another"
  local pc_libdir pc_includedir
  pc_libdir=$(realpath -e "$(pkg-config --variable=libdir wmfslice)") ||
    fail "$label: libdir $(pkg-config --variable=libdir wmfslice) does not exist"
  pc_includedir=$(realpath -e "$(pkg-config --variable=includedir wmfslice)") ||
    fail "$label: includedir $(pkg-config --variable=includedir wmfslice) does not exist"
  [ "$pc_libdir" = "$(realpath "$libdir")" ] || fail "$label: libdir is $pc_libdir"
  [ "$pc_includedir" = "$(realpath "$includedir")" ] || fail "$label: includedir is $pc_includedir"
  for flag in $(pkg-config --cflags --libs wmfslice); do
    case $flag in
      -I* | -L*) [ -d "${flag:2}" ] || fail "$label: $flag is not a folder" ;;
    esac
  done

  # The C example, with pkg-config and an rpath from it, and with find_package.
  local out=$build/examples-$label
  rm -rf "$out"
  mkdir -p "$out"
  # shellcheck disable=SC2046
  cc -std=c99 -Wall -Wextra -Werror examples/print_header.c $(pkg-config --cflags --libs wmfslice) \
     -Wl,-rpath,"$(pkg-config --variable=libdir wmfslice)" -o "$out/print_header"
  # find_package searches PREFIX/lib/<arch>/cmake; elsewhere (lib64 on Debian) a
  # host names the package's folder.
  local where=-DCMAKE_PREFIX_PATH=$prefix
  [[ $libdir == "$prefix"/lib/* ]] || where=-Dwmfslice_DIR=$libdir/cmake/wmfslice
  cmake -S examples -B "$out/cmake" "$where" >/dev/null
  cmake --build "$out/cmake" >/dev/null
  local a b
  a=$("$out/print_header" "$samples/sample.wmf")
  b=$("$out/cmake/print_header" "$samples/sample.wmf")
  grep -q '^bounds: ' <<<"$a" || fail "$label: the example printed: $a"
  [ "$a" = "$b" ] || fail "$label: the two builds of the example disagree"
  "$prefix/bin/wmfslice" info "$samples/sample.wmf" >/dev/null || fail "$label: the installed tool fails"
  unset PKG_CONFIG_PATH

  # The manual page, read by path and found by man through the prefix.
  local page
  page=$(MANPAGER=cat MANWIDTH=80 man -l "$prefix/share/man/man1/wmfslice.1" 2>&1)
  { grep -q 'EXIT STATUS' <<<"$page" && grep -q -- '--max-svg-bytes' <<<"$page"; } ||
    fail "$label: man -l does not render the page: $(head -3 <<<"$page")"
  MANPATH=$prefix/share/man MANPAGER=cat man wmfslice 2>/dev/null | grep -q '^NAME' ||
    fail "$label: man wmfslice does not find the page under $prefix/share/man"

  # bash-completion loads the completion from the prefix on demand and completes with it.
  local words
  words=$(PATH=$prefix/bin:$PATH XDG_DATA_DIRS=$prefix/share bash -c '
    source /usr/share/bash-completion/bash_completion
    __load_completion wmfslice || exit 1
    COMP_WORDS=(wmfslice ""); COMP_CWORD=1; _wmfslice; echo "${COMPREPLY[*]}"')
  { grep -qw trace <<<"$words" && grep -qw svg <<<"$words"; } ||
    fail "$label: bash-completion completes 'wmfslice ' to '$words'"
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

step "building with relative folders"
configure "$tmp/first" lib/x86_64-linux-gnu include
mkdir -p "$samples"
"$build/wmfslice-make-samples" "$samples" >/dev/null
cmake --install "$build" >/dev/null
check_prefix relative "$tmp/first" "$tmp/first/lib/x86_64-linux-gnu" "$tmp/first/include"
cmake --install "$build" --prefix "$tmp/moved" >/dev/null
check_prefix relocated "$tmp/moved" "$tmp/moved/lib/x86_64-linux-gnu" "$tmp/moved/include"

step "building with absolute folders"
configure "$tmp/abs" "$tmp/abs/lib64" "$tmp/abs/headers"
cmake --install "$build" >/dev/null
check_prefix absolute "$tmp/abs" "$tmp/abs/lib64" "$tmp/abs/headers"
echo "ci-install: passed"
