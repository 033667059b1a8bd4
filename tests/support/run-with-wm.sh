#!/usr/bin/env bash
# Runs a command on a virtual X display of its own that a window manager
# (openbox) manages, as a desktop's windows are: reparented into frames,
# placed, and told their frame's size only once the manager has seen them.
set -euo pipefail

if ! command -v openbox >/dev/null || ! command -v Xvfb >/dev/null; then
  echo "openbox or Xvfb is not installed" >&2
  exit 77
fi

runtime=$(mktemp -d)
xvfb_pid=
wm_pid=
cleanup() {
  for pid in $wm_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$runtime"
}
trap cleanup EXIT

# The server picks a free display and writes its number when it is ready.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$runtime/display" \
  >"$runtime/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$runtime/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$runtime/xvfb.log" >&2; exit 1; }
  sleep 0.1
done
[ -s "$runtime/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
unset XAUTHORITY WAYLAND_DISPLAY
export DISPLAY=":$(head -n 1 "$runtime/display")" GDK_BACKEND=x11

HOME=$runtime openbox --sm-disable >"$runtime/openbox.log" 2>&1 &
wm_pid=$!
# The manager is ready once it names itself on the root window.
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  kill -0 "$wm_pid" 2>/dev/null || { cat "$runtime/openbox.log" >&2; exit 1; }
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' ||
  { echo "openbox did not start" >&2; exit 1; }

"$@"
