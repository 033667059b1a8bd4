#!/usr/bin/env bash
# Inside a virtual display: starts Quorell, waits for its window, saves a
# screenshot of the window to $2 and ends the program it started.
set -uo pipefail
exe=$1
shot=$2

"$exe" &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null' EXIT

# The window is up once the X server knows it by its title; give it a
# moment beyond that to paint.
for _ in $(seq 1 100); do
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "run: Quorell ended before its window appeared." >&2
    exit 1
  fi
  if xwininfo -name Quorell >/dev/null 2>&1; then
    break
  fi
  sleep 0.1
done
sleep 1
id=$(xwininfo -name Quorell | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')
import -window "${id:-root}" "$shot"
