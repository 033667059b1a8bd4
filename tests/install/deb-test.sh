#!/usr/bin/env bash
# Builds the Debian package with CPack and checks it against the system's
# own package database: every library the programs load belongs to a
# package the .deb depends on, the font it links to likewise, no -dev
# package is asked for, the programs are stripped, and the unpacked tree
# works (the command-line tool draws a captioned barcode).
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
# Links that leave the package must be satisfied by a dependency.
while IFS= read -r link; do
  target=$(readlink "$link")
  case "$target" in
    /*)
      owners=$(owner "$target")
      [ -n "$owners" ] && grep -qxF -f <(echo "$owners") <<<"$depends_names" ||
        fail "${link#$tmp/root} leads to $target, whose package Depends lacks"
      ;;
  esac
done < <(find "$tmp/root" -type l)

echo 'packaged password' | "$tmp/root/usr/bin/quorell-cli" png --caption 'Debian' -o "$tmp/code.png" ||
  fail "the packaged quorell-cli cannot draw a captioned barcode"
[ "$(zbarimg --raw -q -Sdisable -Sqrcode.enable -Sbinary "$tmp/code.png" 2>/dev/null)" = "packaged password" ] ||
  fail "the packaged quorell-cli's barcode does not decode"

[ $status -eq 0 ] && echo "$(basename "$deb") checked; Depends: $depends"
exit $status
