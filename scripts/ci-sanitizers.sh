#!/usr/bin/env bash
# CI stage: the tree built with clang, warnings as errors; the whole test
# suite under AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer;
# the instance tests and the tool's parallel svg command under
# ThreadSanitizer; every fuzz target replaying its seeds and regression
# inputs, then fuzzing briefly.
# WMFSLICE_FUZZ_SECONDS is the fuzzing time in all (at most 120).
set -euo pipefail
cd "$(dirname "$0")/.."
WMFSLICE_EXTRA_PACKAGES="clang libclang-rt-14-dev" scripts/install-deps.sh

jobs=$(nproc)
stage_start=$(date +%s)
step() { echo "-- $1 ($(( $(date +%s) - stage_start )) s into the stage)"; }

# The other builds of CI are GCC's but for the fuzz targets: clang warns of
# things GCC lets pass (an unused constant), so the whole tree is built once
# with clang and warnings as errors, unoptimised, to be quick; its tests are
# the GCC builds' business.
step "clang with warnings as errors: build"
cmake --preset clang >/dev/null
cmake --build --preset clang -j "$jobs"

step "AddressSanitizer and UndefinedBehaviorSanitizer: build and the whole suite"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

step "ThreadSanitizer: instances in parallel threads, the tool's svg command at -j 15"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs" --target test_instances wmfslice_cli
TSAN_OPTIONS=halt_on_error=1 build-tsan/test_instances
# Fifteen renderers at once share the text decoders' converters (a second).
# The tool's own warnings are not this step's business: only a report is.
if compgen -G "../shared/corpus/*.wmf" >/dev/null; then
  out=build-tsan/svg-out
  rm -rf "$out" && mkdir -p "$out"
  TSAN_OPTIONS="halt_on_error=1 log_path=$out/tsan" \
    build-tsan/wmfslice svg -j 15 -d "$out" ../shared/corpus/*.wmf 2>/dev/null || true
  if compgen -G "$out/tsan*" >/dev/null; then
    cat "$out"/tsan*
    exit 1
  fi
fi

step "Fuzz targets: build, replay the seeds and regression inputs"
cmake --preset fuzz >/dev/null
targets=(fuzz_filter)
# The SVG rendering target exists once the reference host's renderer does.
available=$(cmake --build --preset fuzz --target help 2>/dev/null || true)
if grep -q ' fuzz_svg$' <<<"$available"; then
  targets+=(fuzz_svg)
fi
build_targets=(wmfslice-fuzz-seeds)
for t in "${targets[@]}"; do build_targets+=("$t" "${t}_replay"); done
cmake --build --preset fuzz -j "$jobs" --target "${build_targets[@]}"

seeds=build-fuzz/ci-seeds
rm -rf "$seeds" && mkdir -p "$seeds"
# Real metafiles are read where they are, when the machine has them.
if [ -d ../shared/corpus ]; then
  build-fuzz/wmfslice-fuzz-seeds "$seeds" ../shared/corpus
else
  build-fuzz/wmfslice-fuzz-seeds "$seeds"
fi
# The seeds hold the regression cases of tests/crashers too.
for t in "${targets[@]}"; do
  "build-fuzz/${t}_replay" "$seeds"
done

seconds=${WMFSLICE_FUZZ_SECONDS:-100}
[ "$seconds" -gt 120 ] && seconds=120
per_target=$(( seconds / ${#targets[@]} ))
for t in "${targets[@]}"; do
  step "Fuzzing $t for $per_target s"
  corpus=build-fuzz/ci-corpus-$t
  rm -rf "$corpus" && mkdir -p "$corpus"
  (cd build-fuzz && "./$t" -max_total_time="$per_target" -max_len=1024 -timeout=60 \
     -rss_limit_mb=2048 -dict=../fuzz/wmf.dict -print_final_stats=1 \
     -artifact_prefix="ci-artifacts-$t-" "../$corpus" "../$seeds" 2>&1 | tail -n 12)
done
step "done"
