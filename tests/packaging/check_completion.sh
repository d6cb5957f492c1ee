#!/usr/bin/env bash
# The bash completion, driven as bash drives it, against the built tool.
# Usage: check_completion.sh TOOL COMPLETION [SVG]  (SVG: 1 when the tool has svg)
set -uo pipefail
tool=$1 has_svg=${3:-1}
# shellcheck source=cli/wmfslice.bash
source "$2"

failed=0
complete_line() { # words...: COMPREPLY for the last word, sorted, on one line
  COMP_WORDS=("$tool" "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _wmfslice
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}
expect() { # expected words...
  local expected=$1
  shift
  local got
  got=$(complete_line "$@")
  if [ "$got" != "$expected" ]; then
    echo "check_completion: wmfslice $* <TAB>: got '$got', expected '$expected'" >&2
    failed=1
  fi
}
has() { # word words...: the word is among the completions
  local word=$1
  shift
  if ! grep -qw -- "$word" <<<"$(complete_line "$@")"; then
    echo "check_completion: wmfslice $* <TAB>: no '$word' in '$(complete_line "$@")'" >&2
    failed=1
  fi
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
touch a.wmf B.WMF notes.txt
mkdir pictures

# Subcommands, and the options of the tool and of each subcommand.
for sub in trace json info; do has "$sub" ""; done
[ "$has_svg" = 1 ] && has svg ""
expect "--help --quiet --version --warnings" --
expect "--break-at-end-only --break-every-record --extended --help --max-stdin-bytes --type" trace --
expect "--break-at-end-only --break-every-record" json --break
expect "--extended" json --ext
expect "--help --max-stdin-bytes --type" info --
if [ "$has_svg" = 1 ]; then
  for option in --output --directory --jobs --plain --max-pixels --max-svg-bytes; do has "$option" svg --; done
  expect "--max-pixels --max-stdin-bytes --max-svg-bytes" svg --max
  has -d svg -
fi
# Values: the listed codes, with or without "=", and nothing for a number.
expect "1508 5000 5006" trace --type ""
expect "5000 5006" info --type = 50
expect "1508 5000 5006" json --break-at-end-only --type =
# Metafiles and folders for FILE, also after options; folders only for -d,
# any file for -o.
expect "B.WMF a.wmf pictures" trace ""
expect "B.WMF a.wmf pictures" json --type 5000 ""
if [ "$has_svg" = 1 ]; then
  expect "" svg -j ""
  expect "pictures" svg -d ""
  expect "pictures" svg --directory ""
  expect "B.WMF a.wmf notes.txt pictures" svg -o ""
  expect "B.WMF a.wmf pictures" svg -d pictures a.wmf ""
fi
exit $failed
