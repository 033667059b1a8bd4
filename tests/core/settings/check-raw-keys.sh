#!/bin/bash
# Fails when the window's code outside the store names a key itself or
# reads or writes the toolkit's store itself: there every setting is read and
# written through its descriptor.
#
# Usage: check-raw-keys.sh ROOT
root=$1
found=$(grep -rnE 'SettingsKeys::k[A-Z]|Setting::k[A-Za-z]+\.key|(config|Config|Get\([^)]*\))[[:space:]]*(->|\.)[[:space:]]*(Write|Read)[A-Za-z]*\(' \
    "$root/src/gui" --include='*.cpp' --include='*.h' --exclude-dir=store)
if [ -n "$found" ]; then
    echo "a settings key or a store read or write outside src/gui/store (use the setting):"
    echo "$found"
    exit 1
fi
