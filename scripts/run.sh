#!/usr/bin/env bash
# Builds Quorell and starts its window. Without a display it says so and,
# when xvfb-run is installed, starts the window on a virtual display, saves a
# screenshot of it and prints the screenshot's path.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${BUILD_DIR:-build}
JOBS=${JOBS:-$(nproc)}

cmake --preset plain -B "$BUILD_DIR" >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS" --target quorell
exe="$PWD/$BUILD_DIR/src/gui/quorell"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$exe"
fi

echo "run: no display available (DISPLAY is not set), so the Quorell window cannot be shown here." >&2
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "run: install xvfb to start it on a virtual display, or run 'make run' from a desktop session." >&2
  exit 1
fi

shot="$PWD/$BUILD_DIR/quorell-screenshot.png"
echo "run: starting it on a virtual display instead and taking a screenshot..."
rm -f "$shot"
xvfb-run -a -s "-screen 0 1024x768x24" bash scripts/run-virtual.sh "$exe" "$shot"
if [ -s "$shot" ]; then
  echo "run: screenshot of the Quorell window saved to $shot"
else
  echo "run: the window did not appear on the virtual display; no screenshot taken." >&2
  exit 1
fi
