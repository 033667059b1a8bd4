#!/usr/bin/env bash
# Runs a test program where ImageMagick finds no font to substitute for one
# it cannot read, as on a machine without gsfonts or fonts-urw-base35:
# fontconfig lists no fonts, and ImageMagick's type maps are empty ones laid
# over the system's in a private mount namespace. Exits 77 (skipped) where
# no such namespace can be made.
# Usage: without-substitute-fonts.sh PROGRAM [ARGUMENT...]
set -euo pipefail

empty=$(mktemp -d)
trap 'rm -rf "$empty"' EXIT
printf '<?xml version="1.0"?>\n<fontconfig></fontconfig>\n' >"$empty/fonts.conf"
printf '<?xml version="1.0"?>\n<typemap></typemap>\n' >"$empty/type.xml"

if [[ $(id -u) != 0 ]] || ! unshare --mount true 2>/dev/null; then
    echo "skipped: a private mount namespace needs root here" >&2
    exit 77
fi

# The namespace's own shell lays the empty maps over every type map there
# is, then becomes the test program.
export FONTCONFIG_FILE="$empty/fonts.conf" QUORELL_SUBSTITUTE_FONTS=absent
exec unshare --mount --propagation private bash -c '
    set -euo pipefail
    empty=$1
    shift
    for map in /etc/ImageMagick-*/type*.xml; do
        [[ -e $map ]] && mount --bind "$empty/type.xml" "$map"
    done
    exec "$@"' bash "$empty" "$@"
