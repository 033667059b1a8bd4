#!/usr/bin/env bash
# The layer check sees each way a room of gui/ can break the order: on a copy
# of the tree that passes it, one planted include (or an unplaced room) at a
# time must fail it, and the report must name the planted file.
#   sees-gui-breaches.sh SRC_DIR
set -uo pipefail
src=${1:?usage: sees-gui-breaches.sh SRC_DIR}
check="$(dirname "$0")/check-layers.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# file to plant in | line planted
cases=(
  'gui/text/SecretText.h|#include "gui/store/StoredSettings.h"'
  'gui/clipboard/SecretOffer.cpp|#include "gui/panel/SecretField.h"'
  'gui/output/PngFile.h|#include "gui/app/QuorellApp.h"'
  'gui/dialogs/SmallModulesQuestion.cpp|#include "gui/display/BarcodePanel.h"'
  'gui/store/SettingsStore.cpp|#include "gui/widgets/Contrast.h"'
  'gui/widgets/Contrast.cpp|  #  include "gui/panel/MainPanel.h"'
  'gui/panel/MainPanel.h|#include "gui/app/QuorellMainFrame.h"'
  'gui/loose/Loose.h|#pragma once'
)

cp -r "$src" "$work/clean"
if ! out=$(bash "$check" "$work/clean" 2>&1); then
  echo "the unchanged tree fails the check:"
  printf '%s\n' "$out"
  exit 1
fi
failed=0
for entry in "${cases[@]}"; do
  file=${entry%%|*}
  line=${entry#*|}
  rm -rf "$work/src" && cp -r "$work/clean" "$work/src"
  mkdir -p "$(dirname "$work/src/$file")"
  printf '%s\n' "$line" >>"$work/src/$file"
  room=$(dirname "$file")
  if out=$(bash "$check" "$work/src" 2>&1); then
    echo "not seen: '$line' in $file"
    failed=1
  elif ! grep -qF "$room" <<<"$out"; then
    echo "'$line' in $file fails the check, but the report does not name $room:"
    printf '%s\n' "$out"
    failed=1
  fi
done
exit $failed
