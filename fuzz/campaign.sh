#!/usr/bin/env bash
# The long fuzzing campaign, by hand: fuzz/campaign.sh [SECONDS [WORKERS]]
#
# Builds the fuzz preset, writes the seeds (with the real metafiles of
# ../shared/corpus when the machine has them, and the regression cases of
# tests/crashers), then fuzzes both targets side by side for SECONDS each
# (600 unless told) with WORKERS processes each (6 unless told), on inputs
# of up to 64 KiB. What it finds is left in build-fuzz/campaign/TARGET/:
# crash-*, slow-unit-* and timeout-* files, each to be reduced and rebuilt
# as a case in tests/crashers/ (see fuzz/README.md).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
workers=${2:-6}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" --target wmfslice-fuzz-seeds fuzz_filter fuzz_svg

root=build-fuzz/campaign
seeds=$root/seeds
rm -rf "$seeds" && mkdir -p "$seeds"
if [ -d ../shared/corpus ]; then
  build-fuzz/wmfslice-fuzz-seeds "$seeds" ../shared/corpus
else
  build-fuzz/wmfslice-fuzz-seeds "$seeds"
fi

for t in fuzz_filter fuzz_svg; do
  mkdir -p "$root/$t/corpus"
  rm -f "$root/$t"/fuzz-*.log
  # The corpus a target grew is kept between campaigns; the seeds are new.
  (cd "$root/$t" && "../../$t" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
     -rss_limit_mb=2048 -report_slow_units=5 -dict=../../../fuzz/wmf.dict \
     -jobs="$workers" -workers="$workers" -print_final_stats=1 \
     -artifact_prefix="./" corpus ../seeds >/dev/null 2>&1) &
done
wait
for t in fuzz_filter fuzz_svg; do
  echo "== $t"
  grep -h "stat::number_of_executed_units" "$root/$t"/fuzz-*.log |
    awk '{n += $2} END {print "executions:", n}'
  ls "$root/$t" | grep -E '^(crash|slow-unit|timeout|oom|leak)-' || echo "no artifacts"
done
