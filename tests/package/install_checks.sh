# Sourced by the install tests: fail() counts a fault in $failed, $tmp is a fresh directory
# removed at the end, and
#   check_installed_tree ROOT PROGRAMS PAGED
# checks what an install under ROOT (DESTDIR or an unpacked package) must hold below /usr,
# the appliance unit (systemd-analyze verify clean) and its settings, and that nothing else lies
# outside /usr. PROGRAMS: the programs built, PAGED: those of them that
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
  for f in copyright changelog.gz README.md docs/screenshot.png docs/plot-drive.png docs/plot-merged.png docs/table-drive.png docs/capture-format.md \
    docs/development.md docs/performance.md \
    examples/99-uego.rules; do
    [[ -s "$doc/$f" ]] || fail "no $doc/$f"
  done
  # The RealDash channels as the dash reads them: well-formed, the bridge's frame id.
  local dash="$root/usr/share/uego-display/realdash/uego.xml"
  python3 -c 'import sys, xml.dom.minidom as m; f = m.parse(sys.argv[1]).getElementsByTagName("frame")[0]; sys.exit(f.getAttribute("id") != "0x0C80")' "$dash" ||
    fail "no RealDash channel description at $dash"
  check_unit "$root"
  local stray
  stray=$(cd "$root" && find . -mindepth 1 -not -path ./usr -not -path './usr/*' \
    -not -path ./lib -not -path ./lib/systemd -not -path ./lib/systemd/system -not -path ./lib/systemd/system/uego-display.service \
    -not -path ./etc -not -path ./etc/default -not -path ./etc/default/uego-display | head -3)
  [[ -z "$stray" ]] || fail "installed outside /usr: $stray"
  local out
  out=$("$root/usr/bin/uego-display" --version 2>&1) || fail "installed uego-display --version: $out"
}

# The unit where Debian keeps units, its settings file all comments, and systemd-analyze verify
# without a word. PID 1 here need not be systemd: verify reads the file and the units it names
# from this machine, and checks that the program it starts (cage) is there.
check_unit() {
  local root=$1
  local unit="$root/lib/systemd/system/uego-display.service" defaults="$root/etc/default/uego-display"
  [[ -s "$unit" ]] || { fail "no unit $unit"; return; }
  [[ -s "$defaults" ]] || fail "no settings file $defaults"
  local set
  set=$(grep -v '^[[:space:]]*\(#\|$\)' "$defaults")
  [[ -z "$set" ]] || fail "$defaults sets something where it should only say the defaults: $set"
  command -v systemd-analyze >/dev/null || { fail "no systemd-analyze (scripts/setup installs systemd)"; return; }
  local out
  out=$(systemd-analyze verify --man=no "$unit" 2>&1)
  local code=$?
  [[ $code -eq 0 && -z "$out" ]] || fail "systemd-analyze verify (exit $code): $out"
}
