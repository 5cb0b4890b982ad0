#!/usr/bin/env bash
# cpack -G DEB gives a package that apt can install here, that holds the installed tree,
# whose programs run, and in which lintian finds no error and no warning (its notes, such as
# the hardening of the default compiler flags, are shown, not failed on).
#   deb_test.sh BUILD_DIR VERSION PROGRAMS PAGED
set -uo pipefail
build=$1 version=$2 programs=$3 paged=$4
source "$(dirname "$0")/install_checks.sh"

out=$(cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" 2>&1) || { echo "FAIL: cpack: $out" >&2; exit 1; }
deb=$(ls "$tmp"/out/uego-display_"$version"_*.deb 2>/dev/null | head -1)
[[ -f "$deb" ]] || { echo "FAIL: no package uego-display_${version}_*.deb: $out" >&2; exit 1; }

[[ "$(dpkg-deb -f "$deb" Package)" == uego-display ]] || fail "package name $(dpkg-deb -f "$deb" Package)"
[[ "$(dpkg-deb -f "$deb" Version)" == "$version" ]] || fail "package version $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6 libx11-6 libwayland-client0 libxkbcommon0 libasound2; do
  grep -q "\b$lib\b" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
# The appliance: what its unit runs recommended (apt installs it with the package, as the
# README's recipe does: without seatd no seat, without Xwayland no cage), the service's user
# made by postinst (with adduser, depended on), its settings kept as the user edits them.
recommends=$(dpkg-deb -f "$deb" Recommends)
for p in cage seatd xwayland; do
  grep -q "\b$p\b" <<<"$recommends" || fail "Recommends lacks $p: $recommends"
done
grep -q '\badduser\b' <<<"$depends" || fail "Depends lacks adduser: $depends"
dpkg-deb -e "$deb" "$tmp/control"
[[ "$(cat "$tmp/control/conffiles" 2>/dev/null)" == /etc/default/uego-display ]] || fail "conffiles: $(cat "$tmp/control/conffiles" 2>&1)"
grep -q 'adduser .*--system' "$tmp/control/postinst" 2>/dev/null || fail "no postinst making the system user"
! grep -qE 'systemctl +(enable|start|restart)|deb-systemd-invoke +(start|restart)' "$tmp/control/postinst" 2>/dev/null ||
  fail "postinst enables or starts the unit"
for script in prerm postrm; do
  [[ -x "$tmp/control/$script" ]] || fail "no $script in the package"
done
# The package would install on this machine: everything it depends on is at hand.
out=$(apt-get install --simulate --no-install-recommends "$deb" 2>&1) || fail "apt-get cannot install it: $out"

listing=$(dpkg-deb -c "$deb")
grep -q ' \./usr/bin/uego-display$' <<<"$listing" || fail "dpkg-deb -c does not list usr/bin/uego-display"
dpkg-deb -x "$deb" "$tmp/root"
check_installed_tree "$tmp/root" "$programs" "$paged"

if command -v lintian >/dev/null; then
  out=$(lintian --fail-on error,warning --display-info --info "$deb" 2>&1) || fail "lintian: $out"
  [[ -n "$out" ]] && echo "lintian: $out"
fi
exit $failed
