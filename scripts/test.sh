#!/usr/bin/env bash
# Builds and runs every test twice: a plain build, then one with
# AddressSanitizer and UndefinedBehaviorSanitizer, where any report fails.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

JOBS=${JOBS:-$(nproc)}
BUILD_DIR=${BUILD_DIR:-build}
ASAN_BUILD_DIR=${ASAN_BUILD_DIR:-build-asan}

# The window tests need a display; a virtual one serves where there is none.
# It never resets: an X server left by its last client starts afresh, and a
# program connecting meanwhile is cut off ("Unable to initialize GTK+"), which
# between two tests on a busy machine happens. The tests also get a session
# bus of their own, as on a desktop: without one, GTK may start a bus through
# dbus-launch that outlives the program under test.
run_ctest() {
  local dir=$1
  local bus=()
  if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    bus=(dbus-run-session --)
  fi
  if [ -n "${DISPLAY:-}" ]; then
    "${bus[@]}" ctest --test-dir "$dir" --output-on-failure -j "$JOBS"
  else
    xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "${bus[@]}" ctest --test-dir "$dir" --output-on-failure -j "$JOBS"
  fi
}

echo "== plain build =="
cmake --preset plain -B "$BUILD_DIR" >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS"
run_ctest "$BUILD_DIR"

echo "== sanitizer build (ASan + UBSan) =="
cmake --preset asan -B "$ASAN_BUILD_DIR" >/dev/null
cmake --build "$ASAN_BUILD_DIR" -j "$JOBS"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
run_ctest "$ASAN_BUILD_DIR"
