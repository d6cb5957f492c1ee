#!/usr/bin/env bash
# What the tool writes for each costly file, and how long it takes:
#   bench/tool_cost.sh TOOL FILE...
# One row per file: input bytes, then bytes written and seconds for `svg`
# and for `trace`. A run is stopped after TOOL_COST_TIMEOUT seconds (default
# 120) and then shown with a ">" in front of its figures. Make the costly
# files with `wmfslice-call-cost --write DIR`.
set -uo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 TOOL FILE..." >&2
  exit 2
fi
tool=$1
shift
limit=${TOOL_COST_TIMEOUT:-120}

# Prints "BYTES SECONDS" for one run of the tool, its output counted.
measure() {
  local start end bytes status mark=""
  start=$(date +%s.%N)
  bytes=$(timeout "$limit" "$tool" "$@" 2>/dev/null | wc -c)
  status=${PIPESTATUS[0]}
  end=$(date +%s.%N)
  [ "$status" -eq 124 ] && mark=">"
  printf '%s%s %s%.2f' "$mark" "$bytes" "$mark" "$(echo "$end - $start" | bc)"
}

printf '| file | bytes in | svg bytes | svg s | trace bytes | trace s |\n|---|---:|---:|---:|---:|---:|\n'
for f in "$@"; do
  read -r svgBytes svgSeconds <<<"$(measure svg "$f" -o /dev/stdout)"
  read -r traceBytes traceSeconds <<<"$(measure trace "$f")"
  printf '| %s | %s | %s | %s | %s | %s |\n' "$(basename "$f")" "$(stat -c %s "$f")" \
    "$svgBytes" "$svgSeconds" "$traceBytes" "$traceSeconds"
done
