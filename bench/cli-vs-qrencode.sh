#!/usr/bin/env bash
# quorell-cli png against qrencode with the same settings (level L, 8-pixel
# modules, 4-module margin, 300 dpi), as whole processes, with hyperfine.
# Usage: bench/cli-vs-qrencode.sh [path/to/quorell-cli]
set -euo pipefail
cli=$(realpath "${1:-build-bench/src/cli/quorell-cli}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 8-bit payloads (lowercase letters are not alphanumeric in QR terms) that
# need versions 1, 10, 20 and 40 at level L.
payload() { head -c "$1" /dev/zero | tr '\0' 'q'; echo; }
payload 7 >"$work/v1"
payload 250 >"$work/v10"
payload 800 >"$work/v20"
payload 2900 >"$work/v40"

for v in v1 v10 v20 v40; do
  hyperfine --warmup 10 --runs 200 --export-markdown "$work/$v.md" \
    -n "quorell-cli $v" "$cli png -o $work/q.png < $work/$v" \
    -n "qrencode $v" "qrencode -l L -s 8 -m 4 -d 300 -o $work/r.png < $work/$v" >/dev/null
  cat "$work/$v.md" | tail -n +3
  # Same symbol, same pixels: the files differ only in their compression.
  [ "$(zbarimg --raw -q -Sdisable -Sqrcode.enable -Sbinary "$work/q.png" 2>/dev/null)" = "$(zbarimg --raw -q -Sdisable -Sqrcode.enable -Sbinary "$work/r.png" 2>/dev/null)" ] ||
    echo "WARNING: the two images of $v do not decode alike" >&2
done
