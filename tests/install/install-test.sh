#!/usr/bin/env bash
# Installs the build into a fresh staging tree the way a package does
# (DESTDIR, prefix /usr) and meets it as the desktop and a user do: the
# files in place, the validators of the desktop entry, the AppStream data
# and the manual pages, the installed command-line tool with its caption
# font, and the installed window started on the display in German. strace
# witnesses that the installed programs read nothing from the source or
# build tree and that the window loads its catalog from the installed tree.
# Usage: install-test.sh BUILD_DIR SOURCE_DIR APP_ID [LSAN_SUPPRESSIONS]
set -uo pipefail
build=$(cd "$1" && pwd -P)
source=$(cd "$2" && pwd -P)
app_id=$3
lsan_supp=${4:-}

tmp=$(mktemp -d)
children=()
cleanup() {
  for pid in "${children[@]}"; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$tmp"
}
trap cleanup EXIT
cd "$tmp" || exit 1

status=0
fail() {
  echo "FAIL: $*"
  status=1
}

# The sanitizer build reads its suppressions from a copy, not the source tree.
if [ -n "$lsan_supp" ]; then
  cp "$lsan_supp" "$tmp/lsan.supp"
  export LSAN_OPTIONS="suppressions=$tmp/lsan.supp:print_suppressions=0"
fi
# Under strace, LeakSanitizer cannot attach to the traced process at exit.
traced_asan="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

if ! DESTDIR="$tmp/stage" cmake --install "$build" --prefix /usr >"$tmp/install.log" 2>&1; then
  cat "$tmp/install.log"
  echo "FAIL: cmake --install"
  exit 1
fi
root=$tmp/stage/usr

# A link to another package's file (the font) is relative inside /usr, so in
# the staged tree it reaches that file once it is staged too, as installing
# the dependency does.
while IFS= read -r link; do
  target=$(realpath -m "$(dirname "$link")/$(readlink "$link")")
  installed=${target#"$tmp/stage"}
  if [ ! -e "$target" ] && [ "$installed" != "$target" ] && [ -e "$installed" ]; then
    mkdir -p "$(dirname "$target")" && ln -s "$installed" "$target"
  fi
done < <(find "$tmp/stage" -type l)

# --- Files -----------------------------------------------------------------
for path in \
  lib/quorell/quorell lib/quorell/quorell-cli lib/quorell/quorell-cli-extras.so \
  lib/quorell/quorell-cli-pdf.so \
  lib/quorell/inconsolata.otf \
  share/applications/$app_id.desktop share/metainfo/$app_id.metainfo.xml \
  share/icons/hicolor/scalable/apps/$app_id.svg \
  share/man/man1/quorell.1.gz share/man/man1/quorell-cli.1.gz \
  share/locale/de/LC_MESSAGES/quorell.mo share/bash-completion/completions/quorell-cli \
  share/zsh/vendor-completions/_quorell-cli share/fish/vendor_completions.d/quorell-cli.fish; do
  [ -s "$root/$path" ] || fail "$path is missing or empty"
done
for program in quorell quorell-cli; do
  # /proc/self/exe names the target, so the programs' own folder holds the font.
  [ -L "$root/bin/$program" ] || fail "bin/$program is not a link"
  [ "$(readlink -f "$root/bin/$program")" = "$root/lib/quorell/$program" ] ||
    fail "bin/$program does not lead to lib/quorell/$program"
  [ -x "$root/lib/quorell/$program" ] || fail "lib/quorell/$program is not executable"
done
for elf in "$root"/lib/quorell/*; do
  if readelf -d "$elf" 2>/dev/null | grep -E 'R(UN)?PATH' | grep -qF -e "$build" -e "$source"; then
    fail "$(basename "$elf") keeps a run path into the build"
  fi
done
file -L "$root/lib/quorell/inconsolata.otf" | grep -q 'OpenType font' ||
  fail "lib/quorell/inconsolata.otf is not a font: $(file -L "$root/lib/quorell/inconsolata.otf")"
for size in 16 24 32 48 64 128 256; do
  icon=$root/share/icons/hicolor/${size}x${size}/apps/$app_id.png
  [ "$(identify -format '%m %w %h' "$icon" 2>/dev/null)" = "PNG $size $size" ] ||
    fail "no ${size}x${size} PNG icon at $icon"
done
# The scalable icon shows what the pictures show.
rsvg-convert -w 256 -h 256 "$root/share/icons/hicolor/scalable/apps/$app_id.svg" -o "$tmp/svg.png" &&
  rmse=$(compare -metric RMSE "$tmp/svg.png" "$root/share/icons/hicolor/256x256/apps/$app_id.png" null: 2>&1 |
    sed -n 's/.*(\(.*\)).*/\1/p')
awk -v e="${rmse:-1}" 'BEGIN { exit !(e < 0.03) }' ||
  fail "the scalable icon differs from the 256-pixel one (RMSE ${rmse:-none})"
while IFS= read -r link; do
  target=$(readlink -f "$link")
  [ -e "$target" ] || fail "dangling link $link"
  case "$target" in "$source"/* | "$build"/*) fail "$link leads into the source or build tree" ;; esac
done < <(find "$tmp/stage" -type l)
while IFS= read -r text; do
  grep -qF -e "$source" -e "$build" "$text" && fail "$text names the source or build tree"
done < <(find "$tmp/stage" -type f ! -path '*/lib/quorell/*')

# --- The user guide -----------------------------------------------------------
# The window's web link leads to it by the path from its own folder that the
# build compiled in, so it works offline and under any prefix.
guide=$root/share/quorell/guide.html
[ -s "$guide" ] || fail "share/quorell/guide.html is missing or empty"
# strings may run a byte of the data before it into the path.
relative=$(strings "$root/lib/quorell/quorell" | grep -m 1 -oE '(\.\./)+[^[:space:]]*guide\.html$')
[ -n "$relative" ] && [ "$(realpath -m "$root/lib/quorell/$relative")" = "$guide" ] ||
  fail "the window's guide path '${relative}' does not lead to share/quorell/guide.html"
grep -qiE '(src|href)="[^#]|url\(' "$guide" &&
  fail "the guide loads or links something outside itself: $(grep -oiE '(src|href)="[^#][^"]*"|url\([^)]*' "$guide" | head -n 3)"
for anchor in $(grep -oE 'href="#[^"]+"' "$guide" | sed 's/^href="#//; s/"$//'); do
  grep -q "id=\"$anchor\"" "$guide" || fail "the guide's link #$anchor leads nowhere"
done
grep -q '@[A-Z_]*@' "$guide" && fail "the guide keeps an unset build value: $(grep -o '@[A-Z_]*@' "$guide" | head -n 1)"

# --- Desktop entry, AppStream, manual pages ---------------------------------
desktop=$root/share/applications/$app_id.desktop
out=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$out" ] ||
  fail "desktop-file-validate: $out"
entry() { sed -n "s/^$1=//p" "$desktop"; }
exec_name=$(entry Exec | cut -d' ' -f1)
[ -x "$root/bin/$exec_name" ] || fail "Exec=$exec_name is not installed in bin"
[ "$(entry Icon)" = "$app_id" ] || fail "Icon=$(entry Icon), expected $app_id"
metainfo=$root/share/metainfo/$app_id.metainfo.xml
for check in "validate --pedantic --no-net $metainfo" "validate-tree --pedantic --no-net $tmp/stage"; do
  # shellcheck disable=SC2086
  out=$(appstreamcli $check 2>&1) || fail "appstreamcli $check: $out"
  # The one hint let pass: the id has capitals, as the menu entry's file, the
  # icons and the Wayland app id spell it, which renaming would break.
  echo "$out" | grep -E '^[EWIP]:' | grep -v 'cid-contains-uppercase-letter' &&
    fail "appstreamcli $check reports issues"
done
# What a software centre shows beyond the description: the licence, the home
# page and a screenshot it can fetch.
python3 - "$metainfo" <<'PY' || fail "the AppStream data lacks a licence, a home page or a screenshot"
import sys, xml.etree.ElementTree as ET
c = ET.parse(sys.argv[1]).getroot()
https = lambda e: e is not None and (e.text or "").startswith("https://")
sys.exit(0 if (c.findtext("project_license") or "").strip()
         and https(c.find("url[@type='homepage']"))
         and https(c.find("screenshots/screenshot/image[@type='source']")) else 1)
PY
for page in quorell quorell-cli; do
  file=$root/share/man/man1/$page.1.gz
  MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l "$file" >"$tmp/$page.txt" 2>"$tmp/$page.err" ||
    fail "man -l $page failed"
  [ -s "$tmp/$page.err" ] && fail "groff warns about $page.1: $(cat "$tmp/$page.err")"
  grep -q "^NAME" "$tmp/$page.txt" || fail "$page.1 renders without a NAME section"
  [ "$(MANPATH=$root/share/man man -w "$page" 2>/dev/null)" = "$file" ] ||
    fail "man does not find $page under the installed prefix"
done
# Every option the tool offers is in its manual.
cli=$root/bin/quorell-cli
manual=$(zcat "$root/share/man/man1/quorell-cli.1.gz" | sed 's/\\-/-/g')
for command in png seal thumbprint generate sheet; do
  "$cli" "$command" --help >"$tmp/help.txt" 2>&1 || fail "quorell-cli $command --help"
  grep -q '^Usage:' "$tmp/help.txt" || fail "quorell-cli $command --help prints no usage"
  grep -qE "^\.SY \"quorell-cli $command\"" <<<"$manual" || fail "quorell-cli.1 lacks $command"
  for option in $(grep -oE -- '(^|[ [])--?[a-z][a-z-]*' "$tmp/help.txt" | tr -d ' [' | sort -u); do
    grep -qF -- "$option" <<<"$manual" || fail "quorell-cli.1 does not document $command $option"
  done
done

# The README, installed as the front door, runs the tool in its examples by
# its installed name, not as a build tree holds it.
grep -nE '(^|\| *)[^ `]*build/src/cli/quorell-cli' "$root/share/doc/quorell/README.md" &&
  fail "the installed README's examples run the tool from a build tree"

# --- The installed command-line tool ----------------------------------------
decode() { zbarimg --raw -q -Sdisable -Sqrcode.enable -Sbinary "$1" 2>/dev/null; }
echo 'installed password' | "$cli" png -o "$tmp/plain.png" || fail "quorell-cli png"
[ "$(decode "$tmp/plain.png")" = "installed password" ] || fail "the plain barcode does not decode"
echo 'installed password' | ASAN_OPTIONS=$traced_asan \
  strace -f -qq -e trace=%file -o "$tmp/cli.trace" "$cli" png --caption 'Grüße, Wi-Fi' -o "$tmp/captioned.png" ||
  fail "quorell-cli png --caption (does it find its font?)"
[ "$(decode "$tmp/captioned.png")" = "installed password" ] || fail "the captioned barcode does not decode"
read -r width height < <(identify -format '%w %h\n' "$tmp/captioned.png" 2>/dev/null)
[ "${height:-0}" -gt "${width:-0}" ] || fail "no caption under the barcode (${width}x${height})"

# --- The installed window ----------------------------------------------------
if [ -z "${DISPLAY:-}" ]; then
  fail "no display to start the window on (run under xvfb-run)"
else
  mkdir -p "$tmp/home"
  # A session bus of the test's own: without one, GLib starts one through
  # dbus-launch (dbus-x11) that outlives the window, and strace waits for it.
  if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dbus-daemon >/dev/null; then
    { read -r bus_address; read -r bus_pid; } < <(dbus-daemon --session --fork --print-address=1 --print-pid=1)
    children+=("$bus_pid")
    export DBUS_SESSION_BUS_ADDRESS=$bus_address
  fi
  env HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" LANGUAGE=de ASAN_OPTIONS="$traced_asan" \
    strace -f -qq -e trace=%file -o "$tmp/gui.trace" "$root/bin/quorell" >"$tmp/gui.log" 2>&1 &
  tracer=$!
  children+=("$tracer")
  window=""
  for _ in $(seq 1 600); do
    program=$(pgrep -P "$tracer" | head -n 1)
    if [ -n "$program" ]; then
      for id in $(xwininfo -root -children 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) "Quorell".*/\1/p'); do
        if xprop -id "$id" _NET_WM_PID 2>/dev/null | grep -q "= $program\$"; then
          window=$id
        fi
      done
    fi
    [ -n "$window" ] && break
    kill -0 "$tracer" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$window" ]; then
    fail "the installed window did not appear: $(tail -n 20 "$tmp/gui.log")"
  else
    # The desktop ties the window to its entry by WM_CLASS.
    instance=$(xprop -id "$window" WM_CLASS | sed -n 's/.*= "\([^"]*\)".*/\1/p')
    [ "$instance" = "$(entry StartupWMClass)" ] ||
      fail "window class '$instance' is not the entry's StartupWMClass '$(entry StartupWMClass)'"
    kill "$program"
  fi
  wait "$tracer" 2>/dev/null
  grep -qE "open(at)?\(.*\"$root/share/locale/de/LC_MESSAGES/quorell.mo\", O_RDONLY.*= [0-9]+\$" "$tmp/gui.trace" ||
    fail "the window did not load its German catalog from the installed tree"
fi

for trace in "$tmp/cli.trace" "$tmp/gui.trace"; do
  [ -s "$trace" ] || continue
  if grep -F -e "\"$source/" -e "\"$build/" "$trace" | head -n 5 | grep .; then
    fail "an installed program reads from the source or build tree ($(basename "$trace"))"
  fi
done

[ $status -eq 0 ] && echo "install into $tmp/stage checked"
exit $status
