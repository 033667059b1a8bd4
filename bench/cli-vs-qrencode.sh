#!/usr/bin/env bash
# quorell-cli png against qrencode with the same settings (level L, 8-bit,
# 8-pixel modules, 4-module margin, 300 dpi), as whole processes alternated
# by hyperfine on one core: the CPU time (user + system) of each, the files'
# sizes, and ImageMagick's count of the pixels in which they differ.
# Usage: bench/cli-vs-qrencode.sh [path/to/quorell-cli] [core, default 1] [runs, default 200]
set -euo pipefail
cli=$(realpath "${1:-build-bench/src/cli/quorell-cli}")
core=${2:-1}
runs=${3:-200}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Lowercase letters are 8-bit data in QR terms: versions 1, 10 and 40.
payload() { awk -v n="$1" 'BEGIN { for (i = 0; i < n; i++) printf "%c", 97 + (i * 7 + 3) % 26 }'; }

echo "| characters | quorell-cli CPU ms | qrencode CPU ms | ratio | quorell-cli bytes | qrencode bytes | pixels differing |"
echo "|---:|---:|---:|---:|---:|---:|---:|"
for n in 10 200 2900; do
  payload "$n" >"$work/p$n"
  taskset -c "$core" hyperfine --style none --warmup 20 --runs "$runs" --export-json "$work/$n.json" \
    -n quorell-cli "$cli png -o $work/q.png < $work/p$n" \
    -n qrencode "qrencode -8 -l L -s 8 -m 4 -d 300 -o $work/r.png < $work/p$n" >/dev/null 2>&1
  differing=$(compare -metric AE "$work/q.png" "$work/r.png" null: 2>&1 || true)
  python3 - "$work/$n.json" "$n" "$(stat -c %s "$work/q.png")" "$(stat -c %s "$work/r.png")" \
    "$differing" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
cpu = [1000 * (r["user"] + r["system"]) for r in results]
print(f"| {sys.argv[2]} | {cpu[0]:.2f} | {cpu[1]:.2f} | {cpu[0] / cpu[1]:.2f} | {sys.argv[3]} | {sys.argv[4]} | {sys.argv[5]} |")
PY
done
