#!/usr/bin/env bash
# The tree's layers, as the includes show them: nothing under core/ or cli/
# includes a toolkit header, core/ includes nothing from gui/ or cli/, and
# cli/ nothing from gui/; only core/ seals (includes SealContent.h); inside
# gui/, a room includes only rooms on a lower line of gui_rooms below, and
# every room is on one. Prints each offending line and fails on any.
#   check-layers.sh SRC_DIR
set -uo pipefail
src=${1:?usage: check-layers.sh SRC_DIR}
[ -d "$src/core" ] && [ -d "$src/cli" ] || { echo "no core/ and cli/ under $src" >&2; exit 2; }

status=0
offend() {  # DIR PATTERN WHY
  local hits
  hits=$(grep -rnE --include='*.h' --include='*.cpp' --include='*.hpp' "$2" "$src/$1")
  if [ -n "$hits" ]; then
    printf '%s\n' "$hits" | sed "s|^|$3: |"
    status=1
  fi
}
toolkit='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]wx/'
offend core "$toolkit" "toolkit header in the core"
offend cli "$toolkit" "toolkit header in the command-line tool"
offend core '^[[:space:]]*#[[:space:]]*include[[:space:]]*"(gui|cli)/' "core includes an upper layer"
offend cli '^[[:space:]]*#[[:space:]]*include[[:space:]]*"gui/' "command-line tool includes the GUI"
# A password is sealed in the core alone (SealPayload), for the window, png
# and sheet alike.
seal='^[[:space:]]*#[[:space:]]*include[[:space:]]*"core/crypto/SealContent\.h"'
offend cli "$seal" "seals outside the core (use SealPayload)"
[ -d "$src/gui" ] && offend gui "$seal" "seals outside the core (use SealPayload)"

# The rooms of gui/, highest first; rooms on one line include none of each other.
gui_rooms=(
  "app"
  "panel"
  "dialogs clipboard display"
  "output"
  "widgets store resources"
  "text"
)
if [ -d "$src/gui" ]; then
  above=()
  for line in "${gui_rooms[@]}"; do
    read -ra rooms <<<"$line"
    above+=("${rooms[@]}")
    for room in "${rooms[@]}"; do
      [ -d "$src/gui/$room" ] || continue
      others=$(printf '%s\n' "${above[@]}" | grep -vx "$room" | paste -sd'|')
      [ -n "$others" ] || continue
      offend "gui/$room" "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"gui/($others)/" \
        "gui/$room includes a room above it or beside it"
    done
  done
  for dir in "$src"/gui/*/; do
    room=$(basename "$dir")
    if ! printf '%s\n' "${above[@]}" | grep -qx "$room"; then
      echo "gui/$room: a room in no line of gui_rooms"
      status=1
    fi
  done
fi
exit $status
