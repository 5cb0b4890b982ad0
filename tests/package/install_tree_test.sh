#!/usr/bin/env bash
# cmake --install into a DESTDIR, as a distribution's packaging does, holds the whole tree.
#   install_tree_test.sh BUILD_DIR PROGRAMS PAGED
set -uo pipefail
build=$1 programs=$2 paged=$3
source "$(dirname "$0")/install_checks.sh"

out=$(DESTDIR="$tmp/root" cmake --install "$build" --prefix /usr 2>&1) || { echo "FAIL: install: $out" >&2; exit 1; }
check_installed_tree "$tmp/root" "$programs" "$paged"
exit $failed
