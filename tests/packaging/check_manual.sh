#!/usr/bin/env bash
# The manual page's source against the tool's --help: every subcommand and
# option the tool has is documented, and the page names no option it lacks.
# Usage: check_manual.sh TOOL MANUAL.scd COMPLETION
set -euo pipefail
tool=$1 manual=$2
# shellcheck source=cli/wmfslice.bash
source "$3" # reads --help as the completion does

failed=0
fail() { echo "check_manual: $*" >&2; failed=1; }

subcommands=$(_wmfslice_subcommands "$tool")
[ -n "$subcommands" ] || fail "no subcommands read from $tool --help"
known=$(_wmfslice_options "$tool" "" | cut -f1)
for sub in $subcommands; do
  # A subcommand has its entry under COMMANDS: a line starting *name*.
  grep -q "^\*$sub\*" "$manual" || fail "subcommand $sub is not documented"
  known+=$'\n'$(_wmfslice_options "$tool" "$sub" | cut -f1)
done
[ "$(wc -l <<<"$known")" -gt 3 ] || fail "too few options read from --help"
# An option's entry is a line starting with its names in bold: *-o*, *--output* _OUT_
entries=$(grep -E '^\*-' "$manual" || true)
for option in $(sort -u <<<"$known"); do
  grep -qF -- "*$option*" <<<"$entries" || fail "option $option has no entry"
done
# Options named in bold on the page.
for option in $(grep -oE '\*--?[a-zA-Z0-9][a-zA-Z0-9-]*\*' "$manual" | tr -d '*' | sort -u); do
  grep -qxF -- "$option" <<<"$known" || fail "the page documents $option, which the tool does not have"
done
exit $failed
