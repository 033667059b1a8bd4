#!/usr/bin/env bash
# Starts the window in a Wayland session (run it under run-in-sway.sh) and
# meets it as the compositor does: its app id is the menu entry's id, it
# starts without a complaint from the toolkit, and the compositor's close
# request ends it cleanly.
# Usage: wayland-start-test.sh QUORELL APP_ID
set -uo pipefail
program=$1
app_id=$2

tmp=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

SWAYSOCK=$(find "$XDG_RUNTIME_DIR" -maxdepth 1 -type s -name 'sway-ipc.*.sock' -print -quit)
export SWAYSOCK
[ -n "$SWAYSOCK" ] || { echo "FAIL: no sway socket in $XDG_RUNTIME_DIR"; exit 1; }

status=0
fail() {
  echo "FAIL: $*"
  status=1
}

mkdir -p "$tmp/home"
HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home/.config "$program" >"$tmp/log" 2>&1 &
pid=$!

# The window, as the compositor lists it: "PID APP_ID" of the view titled Quorell.
view() {
  swaymsg -r -t get_tree 2>/dev/null | python3 -c '
import json, sys
def walk(node):
    if node.get("name") == "Quorell" and node.get("pid"):
        print(node["pid"], node.get("app_id"))
        sys.exit(0)
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)
walk(json.load(sys.stdin))'
}
found=
for _ in $(seq 600); do
  found=$(view)
  [ -n "$found" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$found" ]; then
  fail "the window did not appear: $(tail -n 20 "$tmp/log")"
  exit 1
fi
read -r view_pid view_app_id <<<"$found"
[ "$view_app_id" = "$app_id" ] || fail "app id '$view_app_id', expected the menu entry's '$app_id'"

swaymsg "[pid=$view_pid] kill" >/dev/null || fail "swaymsg could not close the window"
for _ in $(seq 300); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  fail "still running after the compositor's close request"
else
  wait "$pid"
  exit_code=$?
  pid=
  [ "$exit_code" -eq 0 ] || fail "exit status $exit_code after the close request"
fi
if grep -E -e '-(WARNING|CRITICAL) \*\*' -e 'AddressSanitizer|LeakSanitizer|runtime error' "$tmp/log"; then
  fail "the start was not a clean one"
fi
[ $status -eq 0 ] && echo "window on Wayland checked: app id $view_app_id"
exit $status
