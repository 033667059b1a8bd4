#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time, starting from
# its committed corpus. New inputs and findings go to a scratch folder in
# the build directory, never into fuzz/corpus; a finding stops the run.
#   FUZZ_SECONDS  time per target (default 60)
#   FUZZ_TARGETS  which targets (default all that fuzz/CMakeLists.txt defines)
set -euo pipefail
cd "$(dirname "$0")/.."

FUZZ_DIR=${FUZZ_DIR:-build-fuzz}
FUZZ_SECONDS=${FUZZ_SECONDS:-60}
JOBS=${JOBS:-$(nproc)}

cmake --preset fuzz -B "$FUZZ_DIR" >/dev/null
FUZZ_TARGETS=${FUZZ_TARGETS:-$(cat "$FUZZ_DIR/fuzz/targets.txt")}
# shellcheck disable=SC2086
cmake --build "$FUZZ_DIR" -j "$JOBS" --target $FUZZ_TARGETS

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
status=0
for target in $FUZZ_TARGETS; do
  scratch="$FUZZ_DIR/fuzz-scratch/$target"
  mkdir -p "$scratch/corpus" "$scratch/findings"
  echo "== $target: ${FUZZ_SECONDS}s =="
  # The first folder receives new inputs; the committed one is only read.
  if ! "$FUZZ_DIR/fuzz/$target" -max_total_time="$FUZZ_SECONDS" -timeout=10 -rss_limit_mb=4096 \
    -artifact_prefix="$scratch/findings/" -print_final_stats=1 \
    "$scratch/corpus" "fuzz/corpus/$target" 2>"$scratch/log"; then
    tail -n 60 "$scratch/log"
    echo "fuzz: $target found a problem; the input is in $scratch/findings/" >&2
    status=1
  else
    grep -E '^(Done|stat::number_of_executed_units|stat::average_exec_per_sec|stat::new_units_added)' "$scratch/log" || true
  fi
done
exit $status
