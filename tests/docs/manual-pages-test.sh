#!/bin/bash
# The manual pages as man shows them: groff warns about nothing in any page,
# and every example of quorell-cli(1) runs as printed.
# usage: manual-pages-test.sh MAN_DIR CLI_DIR CERT_FIXTURE KEY_FIXTURE
set -u
man_dir=$1 cli_dir=$(realpath "$2") cert=$3 key=$4
status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}

for page in "$man_dir"/*.1; do
  warnings=$(groff -ww -man -Tutf8 -z "$page" 2>&1)
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
  # Every page tells how it is used by example.
  grep -q '^\.SH EXAMPLES' "$page" || fail "$(basename "$page") has no EXAMPLES"
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The page as a reader sees it, wide enough that no example is broken.
MANWIDTH=250 MAN_KEEP_FORMATTING= man -l "$man_dir/quorell-cli.1" 2>/dev/null | col -bx |
  sed -n '/^EXAMPLES$/,/^[A-Z]/p' >"$tmp/examples.txt"
# Prose stands 7 columns in, examples further: each run of example lines is one.
awk -v dir="$tmp" '
  /^        +[^ ]/ { if (!open) { n++; open = 1 } sub(/^ +/, ""); print > (dir "/example-" n ".sh"); next }
  { open = 0 }
' "$tmp/examples.txt"
count=$(ls "$tmp"/example-*.sh 2>/dev/null | wc -l)
[ "$count" -ge 4 ] || fail "only $count examples found in quorell-cli(1)"
# In order and in one folder, as a reader types them: a later example may use
# the manifest an earlier one wrote.
work=$(mktemp -d "$tmp/run.XXXXXX")
# The files the examples name: device certificates and their keys beside
# the commands.
for name in device lobby-1 lobby-2; do
  cp "$cert" "$work/$name.pem"
  cp "$key" "$work/$name.key"
done
for n in $(seq 1 "$count"); do
  example=$tmp/example-$n.sh
  if ! out=$(cd "$work" && PATH="$cli_dir:$PATH" bash -e -o pipefail "$example" </dev/null 2>&1); then
    fail "the example does not run as printed:
$(cat "$example")
$out"
  fi
done
exit $status
