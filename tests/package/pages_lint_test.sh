#!/usr/bin/env bash
# The manual pages and the desktop entry pass their linters, and the pages carry the version.
#   pages_lint_test.sh MAN_DIR PACKAGING_DIR VERSION
set -uo pipefail
man=$1 packaging=$2 version=$3
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

pages=("$man"/*.1)
[[ -f "${pages[0]}" ]] || { echo "FAIL: no manual pages in $man" >&2; exit 1; }
for page in "${pages[@]}"; do
  out=$(mandoc -Tlint -W warning "$page" 2>&1) || fail "mandoc: $out"
  out=$(LC_ALL=C.UTF-8 MANWIDTH=80 groff -ww -z -man -t "$page" 2>&1)
  [[ -z "$out" ]] || fail "groff: $page: $out"
  grep -q "^\.TH .*\"uego-display $version\"" "$page" || fail "$page: no version $version in .TH"
  for section in NAME SYNOPSIS DESCRIPTION ENVIRONMENT "EXIT STATUS" FILES EXAMPLES; do
    grep -q "^\.SH \"\?$section\"\?$" "$page" || fail "$page: no $section section"
  done
done
out=$(desktop-file-validate "$packaging/uego-display.desktop" 2>&1) || fail "desktop-file-validate: $out"
[[ -z "$out" ]] || fail "desktop-file-validate: $out"
exit $failed
