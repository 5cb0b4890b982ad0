# Sourced by the install tests: fail() counts a fault in $failed, $tmp is a fresh directory
# removed at the end, and
#   check_installed_tree ROOT PROGRAMS PAGED
# checks what an install under ROOT (DESTDIR or an unpacked package) must hold below /usr,
# and that nothing lies outside it. PROGRAMS: the programs built, PAGED: those of them that
# have a manual page, both comma-separated.
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

check_installed_tree() {
  local root=$1 programs paged p size page
  IFS=, read -ra programs <<<"$2"
  IFS=, read -ra paged <<<"$3"
  for p in uego-display uego-sim; do
    [[ ",$2," == *",$p,"* ]] || fail "$p is not among the programs built: $2"
  done
  for p in "${programs[@]}"; do
    [[ -x "$root/usr/bin/$p" ]] || fail "no program usr/bin/$p"
  done
  for p in "${paged[@]}"; do
    page="$root/usr/share/man/man1/$p.1.gz"
    [[ -f "$page" ]] || { fail "no manual page $page"; continue; }
    gzip -dc "$page" | grep -qi "^\.TH $p 1 " || fail "$page is not the section 1 page of $p"
  done
  [[ -f "$root/usr/share/applications/uego-display.desktop" ]] || fail "no desktop entry"
  for size in 48 64 128 256; do
    local icon="$root/usr/share/icons/hicolor/${size}x${size}/apps/uego-display.png"
    [[ "$(identify -format %wx%h "$icon" 2>&1)" == "${size}x${size}" ]] || fail "no ${size}x${size} icon at $icon"
  done
  local doc="$root/usr/share/doc/uego-display"
  for f in copyright changelog.gz README.md docs/screenshot.png docs/plot-drive.png docs/plot-merged.png docs/capture-format.md \
    docs/development.md docs/performance.md \
    examples/99-uego.rules examples/uego-display.service; do
    [[ -s "$doc/$f" ]] || fail "no $doc/$f"
  done
  local stray
  stray=$(cd "$root" && find . -mindepth 1 -not -path ./usr -not -path './usr/*' | head -3)
  [[ -z "$stray" ]] || fail "installed outside /usr: $stray"
  local out
  out=$("$root/usr/bin/uego-display" --version 2>&1) || fail "installed uego-display --version: $out"
}
