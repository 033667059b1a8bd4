#!/usr/bin/env bash
# Fails, naming each file, when a C++ file under ROOT's src, tests, fuzz or
# bench reads otherwise than ROOT/.clang-format writes it.
# Usage: check-format.sh ROOT
set -euo pipefail
root=$1
cd "$root"
folders=()
for folder in src tests fuzz bench; do
  [ -d "$folder" ] && folders+=("$folder")
done
mapfile -d '' files < <(find "${folders[@]}" -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
if [ ${#files[@]} -eq 0 ]; then
  echo "no C++ files under $root" >&2
  exit 1
fi
# --style=file looks for .clang-format beside each file and upwards: ROOT's.
clang-format --style=file --dry-run -Werror "${files[@]}"
