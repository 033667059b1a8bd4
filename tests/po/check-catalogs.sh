#!/usr/bin/env bash
# Checks every catalog listed in LINGUAS against the template the build
# extracted from the sources: each text translated (no fuzzy or empty
# entries), format strings and menu mnemonics consistent, and the parts a
# translation must copy unchanged copied: the accelerator after a tab, the
# patterns of a file-dialog filter and the spaces at either end of the
# sentence pieces that are joined with controls in between.
# Usage: check-catalogs.sh TEMPLATE.pot PO_DIR
set -uo pipefail
pot=$1
po_dir=$2
status=0

fail() {
  echo "FAIL: $*"
  status=1
}

[ -s "$pot" ] || { echo "FAIL: no template at $pot"; exit 1; }
[ -s "$po_dir/LINGUAS" ] || { echo "FAIL: no $po_dir/LINGUAS"; exit 1; }
grep -q '^msgid "..*"' "$pot" || fail "the template holds no texts"

# Prints one line per entry: the msgid and the msgstr (the first form for
# plurals), joined from their quoted pieces and separated by a US character.
pairs() {
  msgcat --no-wrap --no-location "$1" | awk '
    function piece(line) { sub(/^[^"]*"/, "", line); sub(/"$/, "", line); return line }
    function flush() { if (id != "") printf "%s\037%s\n", id, str; id = ""; str = ""; field = "" }
    /^msgid /                       { flush(); id = piece($0); field = "id"; next }
    /^msgid_plural /                { field = "plural"; next }
    /^msgstr /                      { str = piece($0); field = "str"; next }
    /^msgstr\[0\] /                 { str = piece($0); field = "str"; next }
    /^msgstr\[/                     { field = "other"; next }
    /^"/                            { if (field == "id") id = id piece($0);
                                      else if (field == "str") str = str piece($0); next }
    /^$/                            { flush() }
    END                             { flush() }'
}

# Whether a text begins and ends with a space.
ends() {
  local left=no right=no
  [[ "$1" == ' '* ]] && left=yes
  [[ "$1" == *' ' ]] && right=yes
  echo "$left $right"
}

while read -r lang; do
  [ -n "$lang" ] || continue
  po="$po_dir/$lang.po"
  if [ ! -f "$po" ]; then
    fail "$lang: $po is missing"
    continue
  fi
  msgfmt --check --check-accelerators='&' -o /dev/null "$po" || fail "$lang: msgfmt --check"
  # Fuzzy and untranslated entries count as missing.
  msgcmp "$po" "$pot" || fail "$lang: texts of the template without a translation"

  while IFS=$'\037' read -r id str; do
    [ -n "$str" ] || continue
    case "$id" in
      *'\t'*)
        [ "${id##*\\t}" = "${str##*\\t}" ] ||
          fail "$lang: accelerator changed in \"$id\" -> \"$str\""
        ;;
    esac
    if [[ "$id" == *'|'* ]]; then
      IFS='|' read -r -a id_parts <<<"$id"
      IFS='|' read -r -a str_parts <<<"$str"
      if [ ${#id_parts[@]} -ne ${#str_parts[@]} ]; then
        fail "$lang: filter fields differ in \"$id\" -> \"$str\""
      else
        for ((i = 1; i < ${#id_parts[@]}; i += 2)); do
          [ "${id_parts[$i]}" = "${str_parts[$i]}" ] ||
            fail "$lang: filter pattern changed in \"$id\" -> \"$str\""
        done
      fi
    fi
    [ "$(ends "$id")" = "$(ends "$str")" ] ||
      fail "$lang: spaces at the ends differ in \"$id\" -> \"$str\""
  done < <(pairs "$po")
  [ $status -eq 0 ] && echo "$lang: $(msgfmt --statistics -o /dev/null "$po" 2>&1)"
done <"$po_dir/LINGUAS"

exit $status
