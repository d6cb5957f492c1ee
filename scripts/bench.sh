#!/usr/bin/env bash
# Reproduces the comparison table of docs/performance.md: installs the peers
# and Google Benchmark (as root), builds the benchmark programs in Release,
# generates the test files (both generators) and runs bench/compare.py on them.
#   scripts/bench.sh                          # 10 MB and 100 MB, 5 runs, peers stopped at 2 min
#   scripts/bench.sh --sizes 10M --runs 3     # any bench/compare.py options
# The build folder is build-bench (WMFSLICE_BENCH_BUILD to change it); the
# generated files go to its data/ folder and are kept for the next run.
set -euo pipefail
cd "$(dirname "$0")/.."

# Peers that cannot be installed are reported by the comparison, not fatal.
WMFSLICE_EXTRA_PACKAGES="libbenchmark-dev libwmf-dev libwmf-bin libfreetype-dev python3" \
  scripts/install-deps.sh || echo "bench.sh: going on without the missing packages" >&2

build=${WMFSLICE_BENCH_BUILD:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DWMFSLICE_BUILD_BENCHMARKS=ON \
      -DWMFSLICE_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

args=("$@")
[ ${#args[@]} -eq 0 ] && args=(--sizes 10M,100M --runs 5 --peer-timeout 120)
exec python3 bench/compare.py --build "$build" "${args[@]}"
