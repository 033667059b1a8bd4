#!/usr/bin/env bash
# The tree's layers, as the includes show them: nothing under core/ or cli/
# includes a toolkit header, core/ includes nothing from gui/ or cli/, and
# cli/ nothing from gui/. Prints each offending line and fails on any.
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
exit $status
