#!/usr/bin/env bash
# Types into the real window on a virtual display and times how long the
# barcode on screen takes to show the last key, against typing as many keys
# into the caption (no barcode work) and then one into the password; then
# times the window's start-up against an empty toolkit frame.
#   bench/window-typing.sh [build-dir]        (default build-bench)
# Sizes and key counts: SIZES="600x600 1900x1560" COUNTS="300 1500";
# STARTS=5 start-up runs; PAUSE=0.3 seconds between screenshots.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${1:-build-bench}
APP=$BUILD/src/gui/quorell
EMPTY=$BUILD/bench/empty_frame
SIZES=${SIZES:-600x600 1900x1560}
COUNTS=${COUNTS:-300 1500}
STARTS=${STARTS:-5}
PAUSE=${PAUSE:-0.3}  # seconds between two screenshots
for tool in Xvfb xdotool xwininfo import zbarimg; do
  command -v "$tool" >/dev/null || { echo "window-typing: $tool is missing" >&2; exit 1; }
done
[ -x "$APP" ] || { echo "window-typing: no $APP" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do
    kill "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# A private display with room for the large window; -displayfd picks a free number.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 2000x1700x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(cat "$work/display")"
export XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_CONFIG_HOME"

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { print b - a }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { print a / b }'; }

# The first window of process $1 that is mapped, once it is (polls).
window_of() {
  local id
  for _ in $(seq 2000); do
    id=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -n 1) || true
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$1" 2>/dev/null || return 1
    sleep 0.005
  done
  return 1
}

# Polls screenshots of window $1 until the barcode reads $2; prints the time.
wait_for_barcode() {
  local read
  for _ in $(seq 2000); do
    import -window "$1" "$work/shot.png" 2>/dev/null
    read=$(zbarimg --raw -q -Sdisable -Sqrcode.enable "$work/shot.png" 2>/dev/null) || true
    [ "$read" = "$2" ] && { now; return 0; }
    # A screenshot holds the X server while it reads the window: back to
    # back, they slow the window they are waiting for.
    sleep "$PAUSE"
  done
  echo "window-typing: the barcode never showed the text" >&2
  return 1
}

# $1 keys of a fixed pseudo-random lowercase text (the same every run).
keys() {
  LC_ALL=C awk -v n="$1" 'BEGIN { s = 7; for (i = 0; i < n; i++) {
    s = (s * 1103515245 + 12345) % 2147483648; printf "%c", 97 + int(s / 65536) % 26 } }'
}

# Starts the window at size $1 (WxH); sets app_pid and win.
start_app() {
  rm -rf "${XDG_CONFIG_HOME:?}"/*
  "$APP" >/dev/null 2>&1 &
  app_pid=$!
  pids+=("$app_pid")
  win=$(window_of "$app_pid") || { echo "window-typing: no window" >&2; exit 1; }
  xdotool windowsize --sync "$win" "${1%x*}" "${1#*x}"
  xdotool windowfocus --sync "$win"
  sleep 1  # let it lay out and paint at the new size
}

stop_app() {
  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
}

# The password field has the focus when the window opens; Tab twice passes
# the reveal button to the caption, shift+Tab twice comes back.
type_password() {  # size, keys; prints seconds until the barcode shows them
  start_app "$1"
  local t0 t1
  t0=$(now)
  xdotool type --delay 1 "$2"
  t1=$(wait_for_barcode "$win" "$2")
  stop_app
  elapsed "$t0" "$t1"
}

type_caption_then_password() {  # size, keys
  start_app "$1"
  xdotool key --delay 50 Tab Tab
  local t0 t1
  t0=$(now)
  xdotool type --delay 1 "$2"
  xdotool key --delay 1 shift+Tab shift+Tab
  xdotool type --delay 1 q
  t1=$(wait_for_barcode "$win" q)
  stop_app
  elapsed "$t0" "$t1"
}

echo "Typing into the real window (seconds until the barcode shows the last key)"
printf '| %s | %s | %s | %s | %s |\n' "keys" "window" "caption, then 1 key" "password" "ratio"
printf '|---:|---|---:|---:|---:|\n'
for size in $SIZES; do
  for n in $COUNTS; do
    text=$(keys "$n")
    base=$(type_caption_then_password "$size" "$text")
    pass=$(type_password "$size" "$text")
    printf '| %d | %s | %.2f | %.2f | %.2f |\n' "$n" "${size/x/ × }" "$base" "$pass" \
      "$(ratio "$pass" "$base")"
  done
done

# Start-up: from starting the program to its window being mapped, median
# of $STARTS starts each.
startup() {
  local times=() t0 pid
  for _ in $(seq "$STARTS"); do
    rm -rf "${XDG_CONFIG_HOME:?}"/*
    t0=$(now)
    "$1" >/dev/null 2>&1 &
    pid=$!
    pids+=("$pid")
    window_of "$pid" >/dev/null
    times+=("$(elapsed "$t0" "$(now)")")
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((STARTS + 1) / 2))p"
}
if [ -x "$EMPTY" ] && [ "$STARTS" -gt 0 ]; then
  app=$(startup "$APP")
  empty=$(startup "$EMPTY")
  echo
  echo "Start-up until the window is mapped (median of $STARTS)"
  printf '| quorell | empty frame | ratio |\n|---:|---:|---:|\n'
  printf '| %.3f s | %.3f s | %.2f |\n' "$app" "$empty" "$(ratio "$app" "$empty")"
fi
