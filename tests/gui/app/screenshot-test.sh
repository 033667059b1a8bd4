#!/usr/bin/env bash
# Takes the screenshot that software centres show (the AppStream data names
# it by its address on the project's page, where it is published): the real
# window on the test display with a password typed in, grabbed once its QR
# code reads back, with zbarimg, as the password typed.
# Usage: screenshot-test.sh QUORELL METAINFO OUTPUT.png
set -uo pipefail
program=$1
metainfo=$2
output=$3
password='correct horse battery staple'

tmp=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
[ -n "${DISPLAY:-}" ] || { echo "FAIL: no display (run under xvfb-run)"; exit 1; }

# The published file is the one the metadata names.
url=$(sed -n 's|.*<image type="source"[^>]*>\(https://[^<]*\)</image>.*|\1|p' "$metainfo")
[ "${url##*/}" = "$(basename "$output")" ] ||
  { echo "FAIL: the metadata's screenshot '$url' is not $(basename "$output")"; exit 1; }

mkdir -p "$tmp/home"
env -u LANGUAGE LC_ALL=C.UTF-8 HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" \
  "$program" >"$tmp/log" 2>&1 &
pid=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --pid "$pid" --name '^Quorell$' | head -n 1)
[ -n "$window" ] || { echo "FAIL: the window did not appear: $(tail -n 20 "$tmp/log")"; exit 1; }
xdotool windowfocus --sync "$window"
xdotool type --delay 10 "$password"

# The QR code is redrawn on every keystroke: grab until it shows them all.
decoded=
for _ in $(seq 300); do
  import -window "$window" "$tmp/shot.png" 2>/dev/null &&
    decoded=$(zbarimg --raw -q -Sdisable -Sqrcode.enable "$tmp/shot.png" 2>/dev/null)
  [ "$decoded" = "$password" ] && break
  sleep 0.1
done
[ "$decoded" = "$password" ] ||
  { echo "FAIL: the window's QR code reads '$decoded', not the password typed"; exit 1; }
read -r width height < <(identify -format '%w %h\n' "$tmp/shot.png")
[ "${width:-0}" -ge 600 ] && [ "${height:-0}" -ge 500 ] ||
  { echo "FAIL: the screenshot is ${width}x${height}, smaller than the window"; exit 1; }
mkdir -p "$(dirname "$output")"
mv "$tmp/shot.png" "$output"
echo "screenshot ${width}x${height} written to $output for $url"
