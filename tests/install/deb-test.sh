#!/usr/bin/env bash
# Builds the Debian package with CPack and checks it against the system's
# own package database: every library the programs load belongs to a
# package the .deb depends on, the font it links to likewise, no -dev
# package is asked for, the programs are stripped, and the unpacked tree
# works (the command-line tool draws a captioned barcode). Debian's own
# checker, lintian --pedantic, finds nothing to report, and the programs
# carry the hardening hardening-check looks for.
# Usage: deb-test.sh BUILD_DIR
set -uo pipefail
build=$(cd "$1" && pwd -P)

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1

status=0
fail() {
  echo "FAIL: $*"
  status=1
}

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/package" >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log"
  echo "FAIL: cpack"
  exit 1
fi
debs=("$tmp"/package/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: expected one .deb, got ${debs[*]}"; exit 1; }
deb=${debs[0]}
dpkg-deb -I "$deb"

[ "$(dpkg-deb -f "$deb" Package)" = quorell ] || fail "package name"
depends=$(dpkg-deb -f "$deb" Depends)
# Package names only: alternatives split, versions and architectures dropped.
depends_names=$(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*)//; s/:.*//; s/ //g' | sed '/^$/d' | sort -u)
grep -E -- '-dev$' <<<"$depends_names" && fail "the package depends on development packages"

dpkg-deb -x "$deb" "$tmp/root"
# The package of a file on this system, by its path or, for a library, its name.
owner() { dpkg -S "$1" 2>/dev/null | sed 's/:.*//; s/, /\n/g' | sort -u; }
for program in quorell quorell-cli; do
  [ -x "$tmp/root/usr/lib/quorell/$program" ] || fail "usr/lib/quorell/$program is missing"
done
# The programs and the module quorell-cli loads.
while IFS= read -r elf; do
  name=$(basename "$elf")
  file "$elf" | grep -q 'not stripped' && fail "$name is not stripped"
  for soname in $(readelf -d "$elf" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    owners=$(owner "*/$soname")
    [ -n "$owners" ] || { fail "$name needs $soname, which no installed package holds"; continue; }
    grep -qxF -f <(echo "$owners") <<<"$depends_names" ||
      fail "$name needs $soname from $(echo $owners), which Depends lacks"
  done
done < <(find "$tmp/root" -type f -exec sh -c 'file "$1" | grep -q ELF' _ {} \; -print)
# Links that leave the package must be satisfied by a dependency; that
# dependency's file is then put into the unpacked tree, as installing it does.
while IFS= read -r link; do
  installed=${link#"$tmp/root"}
  target=$(realpath -m "$(dirname "$installed")/$(readlink "$link")")
  [ -e "$tmp/root$target" ] && continue
  owners=$(owner "$target")
  if [ -n "$owners" ] && grep -qxF -f <(echo "$owners") <<<"$depends_names"; then
    mkdir -p "$(dirname "$tmp/root$target")" && ln -s "$target" "$tmp/root$target"
  else
    fail "$installed leads to $target, whose package Depends lacks"
  fi
done < <(find "$tmp/root" -type l)

# Debian's checker: not one error, warning, pedantic or informational tag
# (overrides name their reason in usr/share/lintian/overrides/quorell).
if command -v lintian >/dev/null; then
  lintian --pedantic --display-info --tag-display-limit 0 "$deb" >"$tmp/lintian.txt" 2>&1
  grep -E '^[EWIPX]: ' "$tmp/lintian.txt" && fail "lintian reports the tags above"
else
  fail "lintian is not installed"
fi
if command -v hardening-check >/dev/null; then
  for elf in "$tmp"/root/usr/lib/quorell/quorell "$tmp"/root/usr/lib/quorell/quorell-cli \
    "$tmp"/root/usr/lib/quorell/*.so; do
    unchecked=
    if [ "$(basename "$elf")" = quorell-cli ]; then
      # Its only fortified call is one hardening-check does not know: seen here instead.
      unchecked=--nofortify
      imports=$(nm -D --undefined-only "$elf")
      # grep -c reads to the end: grep -q would cut the pipe, a failure under pipefail.
      [ "$(grep -v __stack_chk_fail <<<"$imports" | grep -c '_chk@')" -gt 0 ] ||
        fail "quorell-cli makes no fortified call: is it built with _FORTIFY_SOURCE?"
    fi
    hardening-check --nocfprotection $unchecked "$elf" >"$tmp/hardening.txt" 2>&1 ||
      fail "hardening-check $(basename "$elf"): $(grep -v ': yes' "$tmp/hardening.txt" | tr '\n' ' ')"
  done
else
  fail "hardening-check (devscripts) is not installed"
fi

echo 'packaged password' | "$tmp/root/usr/bin/quorell-cli" png --caption 'Debian' -o "$tmp/code.png" ||
  fail "the packaged quorell-cli cannot draw a captioned barcode"
[ "$(zbarimg --raw -q -Sdisable -Sqrcode.enable -Sbinary "$tmp/code.png" 2>/dev/null)" = "packaged password" ] ||
  fail "the packaged quorell-cli's barcode does not decode"

[ $status -eq 0 ] && echo "$(basename "$deb") checked; Depends: $depends"
exit $status
