#!/usr/bin/env bash
# The checked-in icons are what the display's renderer draws now. After a deliberate change
# of the drawing or the font, UEGO_UPDATE_GOLDEN=1 writes them again (look at them first).
#   icons_test.sh UEGO_ICON ICONS_DIR
set -uo pipefail
icon=$1 icons=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$icon" "$tmp" || exit 1
[[ "${UEGO_UPDATE_GOLDEN:-}" == 1 ]] && cp "$tmp"/*.png "$icons"/
failed=0
for drawn in "$tmp"/*.png; do
  name=$(basename "$drawn")
  # AE: the number of pixels that differ; compare exits 1 when some do, 2 when it cannot read.
  diff=$(compare -metric AE "$drawn" "$icons/$name" null: 2>&1)
  [[ "$diff" == 0 ]] || { echo "FAIL: $name: $diff pixels differ from the drawing" >&2; failed=1; }
done
exit $failed
