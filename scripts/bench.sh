#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs them; the window-system
# parts need a display, so a virtual one serves where there is none.
set -euo pipefail
cd "$(dirname "$0")/.."

BENCH_DIR=${BENCH_DIR:-build-bench}
JOBS=${JOBS:-$(nproc)}

cmake --preset bench -B "$BENCH_DIR" >/dev/null
cmake --build "$BENCH_DIR" -j "$JOBS" --target quorell_bench quorell-cli quorell-cli-extras

run() {
  if [ -n "${DISPLAY:-}" ]; then
    "$@"
  else
    xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$@"
  fi
}
run "$BENCH_DIR/bench/quorell_bench" "$@"
# Label sheets for fleets, on two cores where there are two.
bench/sheet-fleet.sh "$BENCH_DIR/src/cli/quorell-cli" "${SHEET_CORES:-$( [ "$(nproc)" -ge 2 ] && echo 0,1 || echo 0)}"
cmake --build "$BENCH_DIR" -j "$JOBS" --target quorell empty_frame && bench/window-typing.sh "$BENCH_DIR"
