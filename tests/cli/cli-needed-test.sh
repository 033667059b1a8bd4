#!/bin/bash
# Fails when quorell-cli names a shared library beyond what a plain barcode
# needs: each one loaded costs start-up time, and libstdc++ or Boost would
# undo the static C++ runtime.
# Usage: cli-needed-test.sh PROGRAM SANITIZE(ON/OFF)
set -u
program=$1
sanitize=$2

allowed='^(libqrencode\.so\.[0-9]+|libdeflate\.so\.[0-9]+|libc\.so\.6|libm\.so\.6|ld-linux[-a-z0-9_.]*\.so\.[0-9]+)$'
# glibc before 2.34 keeps these apart from libc itself.
read -r _ glibc < <(getconf GNU_LIBC_VERSION)
if [ "$(printf '%s\n2.34\n' "$glibc" | sort -V | head -n1)" != 2.34 ]; then
  allowed="${allowed%)\$}|libdl\\.so\\.2|libpthread\\.so\\.0)\$"
fi
# The sanitizer build links without the static runtime flags.
if [ "$sanitize" = ON ]; then
  allowed="${allowed%)\$}|libasan\\.so\\.[0-9]+|libubsan\\.so\\.[0-9]+|libstdc\\+\\+\\.so\\.[0-9]+|libgcc_s\\.so\\.[0-9]+)\$"
fi

entries=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
if [ -z "$entries" ]; then
  echo "no NEEDED entries read from $program" >&2
  exit 1
fi
status=0
while read -r entry; do
  if ! [[ $entry =~ $allowed ]]; then
    echo "quorell-cli needs $entry" >&2
    status=1
  fi
done <<<"$entries"
# The barcode's own library must be there: a reading that finds nothing of
# it read the wrong thing.
grep -q '^libqrencode\.so\.' <<<"$entries" || { echo "libqrencode not among: $entries" >&2; status=1; }
exit $status
