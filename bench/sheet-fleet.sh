#!/usr/bin/env bash
# quorell-cli sheet for fleets of 100, 1000 and 5000 devices (50 RSA-2048
# certificates shared among them, every password generated), on two cores
# (taskset), timed with /usr/bin/time -v; then side by side with hyperfine
# against the script an administrator would write (per device `openssl cms`
# into `qrencode -8`, then `img2pdf`), and every label of the 100-device
# sheet cut out at 300 dpi, read by zbarimg and opened with its device's key
# only.
# Usage: bench/sheet-fleet.sh [path/to/quorell-cli] [cores, default 0,1]
set -euo pipefail
cli=$(realpath "${1:-build-bench/src/cli/quorell-cli}")
cores=${2:-0,1}
sizes=${SHEET_SIZES:-100 1000 5000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pin() { taskset -c "$cores" "$@"; }

mkdir "$work/certs"
for i in $(seq 0 49); do
  openssl req -config /dev/null -x509 -days 30 -nodes -newkey rsa:2048 \
    -keyout "$work/certs/$i.key" -subj "/CN=device-$i" -addext subjectKeyIdentifier=hash \
    -out "$work/certs/$i.pem" 2>/dev/null
done
for n in $sizes 100 "${SHEET_SCRIPT_SIZE:-1000}"; do
  [ -f "$work/fleet-$n.csv" ] && continue
  { echo name,certificate; for i in $(seq 1 "$n"); do echo "device-$i,certs/$((i % 50)).pem"; done; } \
    >"$work/fleet-$n.csv"
done

echo "## quorell-cli sheet on cores $cores (/usr/bin/time -v)"
echo
echo "| devices | wall s | CPU s | CPU/wall | peak RSS | PDF | PDF per label |"
echo "|---:|---:|---:|---:|---:|---:|---:|"
for n in $sizes; do
  pin /usr/bin/time -v "$cli" sheet "$work/fleet-$n.csv" -o "$work/sheet-$n.pdf" 2>"$work/time-$n"
  awk -v n="$n" -v bytes="$(stat -c %s "$work/sheet-$n.pdf")" -F': ' '
    /User time/ {user = $2} /System time/ {sys = $2} /Maximum resident/ {rss = $2}
    /Elapsed \(wall/ {split($2, t, ":"); wall = t[1] * 60 + t[2]}
    END {printf "| %d | %.2f | %.2f | %.2f | %.0f MB | %.1f MB | %.2f KB |\n",
         n, wall, user + sys, (user + sys) / wall, rss / 1024, bytes / 1e6, bytes / 1024 / n}' \
    "$work/time-$n"
done

# The administrator's script: the passwords are handed to it ready-made
# (their generation is not timed), one PNG a device, one PDF of them all.
n=${SHEET_SCRIPT_SIZE:-1000}
for i in $(seq 1 "$n"); do head -c 15 /dev/urandom | base64 | tr -d '/+' | head -c 20; echo; done \
  >"$work/passwords"
cat >"$work/admin.sh" <<'EOF'
set -e
cd "$1"; rm -rf png; mkdir png; i=0
while read -r password; do
  i=$((i + 1))
  printf %s "$password" | openssl cms -encrypt -binary -outform DER -aes128 -keyid \
    -recip "certs/$((i % 50)).pem" | qrencode -8 -o "png/$(printf %05d $i).png"
done <passwords
img2pdf png/*.png -o admin.pdf
EOF
echo
echo "## $n devices on cores $cores, side by side (hyperfine)"
echo
hyperfine --runs "${SHEET_RUNS:-3}" --export-markdown "$work/side.md" \
  -n "quorell-cli sheet" "taskset -c $cores $cli sheet $work/fleet-$n.csv -o $work/q.pdf" \
  -n "openssl + qrencode + img2pdf" "taskset -c $cores bash $work/admin.sh $work" >/dev/null
tail -n +3 "$work/side.md"
echo
echo "PDF: quorell-cli $(stat -c %s "$work/q.pdf") bytes, script $(stat -c %s "$work/admin.pdf") bytes"

# Every label of the 100-device sheet, cut out at 300 dpi as the tests do.
# Letters and digits only, so that no password needs quoting in the record.
"$cli" sheet --no-punctuation --record "$work/record.csv" "$work/fleet-100.csv" -o "$work/check.pdf"
read=0
opened=0
wrong=0
for i in $(seq 0 99); do
  page=$((i / 20 + 1)) slot=$((i % 20))
  geometry=$(awk -v s="$slot" 'BEGIN {
    px = 300 / 25.4; x = 10 + (s % 4) * 44.1; y = 10 + int(s / 4) * (38.1 + 10.04 + 6)
    printf "-x %d -y %d -W %d -H %d", x * px, y * px, 38.1 * px, 38.1 * px }')
  # shellcheck disable=SC2086
  pdftoppm -r 300 -gray -png -singlefile -f $page -l $page $geometry "$work/check.pdf" "$work/label"
  zbarimg --raw -q -Sdisable -Sqrcode.enable -Sbinary "$work/label.png" >"$work/label.der" 2>/dev/null ||
    continue
  read=$((read + 1))
  device=$((i + 1))
  key="$work/certs/$((device % 50)).key"
  other="$work/certs/$(((device + 1) % 50)).key"
  expected=$(awk -F, -v d="device-$device" '$1 == d {print $3}' "$work/record.csv")
  opens() {
    openssl cms -decrypt -inform DER -in "$work/label.der" -inkey "$1" >"$work/opened" 2>/dev/null &&
      printf %s "$expected" | cmp -s - "$work/opened"
  }
  if opens "$key"; then opened=$((opened + 1)); fi
  if opens "$other"; then wrong=$((wrong + 1)); fi
done
echo
echo "100 labels cut out at 300 dpi: $read read by zbarimg, $opened opened with their" \
  "device's key, $wrong with another device's key"
