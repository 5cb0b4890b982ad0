#!/usr/bin/env bash
# The package removed and purged as Debian removes a packaged unit: on remove the unit stopped
# (only where systemd runs) and masked, its links kept; on purge disabled and forgotten, the
# settings file gone; the uego user kept throughout. Played on a copy of this machine (an
# overlay over /, in a mount namespace of the test's own: nothing here changes), the unit
# enabled and read with systemctl --root. Twice: as in a chroot or a container, where systemd
# does not run and nothing may be asked of it; then with systemd seen running (/run/systemd/
# system), where deb-systemd-invoke and systemctl are the copy's own stand-ins that note what
# they were asked.
#   removal_test.sh BUILD_DIR VERSION
set -uo pipefail
build=$1 version=$2

if [[ "${3:-}" != --inside ]]; then
  source "$(dirname "$0")/install_checks.sh"
  [[ $(id -u) -eq 0 ]] || { echo "SKIP: needs root, for a mount namespace and chroot"; exit 77; }
  unshare --mount --propagation private true 2>/dev/null || { echo "SKIP: no mount namespace here"; exit 77; }
  out=$(cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" 2>&1) || { echo "FAIL: cpack: $out" >&2; exit 1; }
  deb=$(ls "$tmp"/out/uego-display_"$version"_*.deb 2>/dev/null | head -1)
  [[ -f "$deb" ]] || { echo "FAIL: no package uego-display_${version}_*.deb: $out" >&2; exit 1; }
  # The copy's mounts live and die with the namespace: $tmp is removed out here, after it ended,
  # where nothing is mounted in it.
  UEGO_DEB=$deb UEGO_TMP=$tmp unshare --mount --propagation private "$0" "$build" "$version" --inside
  exit $?
fi

failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
tmp=$UEGO_TMP root=$tmp/root
trap 'umount -R "$root" 2>/dev/null' EXIT
mkdir -p "$tmp/upper" "$tmp/work" "$root"
mount -t overlay overlay -o "lowerdir=/,upperdir=$tmp/upper,workdir=$tmp/work" "$root" ||
  { echo "SKIP: no overlay of / here"; exit 77; }
mount --rbind /dev "$root/dev" && mount -t proc proc "$root/proc" && mount -t tmpfs tmpfs "$root/run" &&
  mount -t tmpfs tmpfs "$root/tmp" || { echo "FAIL: cannot mount the copy's /dev, /proc, /run, /tmp" >&2; exit 1; }
cp "$UEGO_DEB" "$root/tmp/uego-display.deb"
for tool in deb-systemd-invoke systemctl; do
  dir=$root/usr/local/sbin
  [[ $tool == systemctl ]] && dir=$root/usr/local/bin
  printf '#!/bin/sh\necho "%s $*" >>/tmp/asked\n' "$tool" >"$dir/$tool"
  chmod 755 "$dir/$tool"
done
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"; }
unit=uego-display.service
wants=$root/etc/systemd/system/multi-user.target.wants/$unit
mask=$root/etc/systemd/system/$unit
state=$root/var/lib/systemd/deb-systemd-helper-enabled
enabled() { systemctl --root="$root" is-enabled "$unit" 2>&1; }
has_user() { chroot "$root" getent passwd uego >/dev/null; }

for running in no yes; do
  echo "systemd running: $running"
  rm -f "$root/tmp/asked"
  [[ $running == yes ]] && mkdir -p "$root/run/systemd/system"

  out=$(in_root dpkg -i /tmp/uego-display.deb 2>&1) || { fail "dpkg -i: $out"; break; }
  [[ "$(enabled)" == disabled ]] || fail "installed: the unit is $(enabled), not disabled"
  has_user || fail "installed: no user uego"
  [[ -e "$state/$unit.dsh-also" ]] || fail "installed: the unit's links are not noted for a purge"
  out=$(systemctl --root="$root" enable "$unit" 2>&1) || fail "systemctl --root enable: $out"
  [[ -L "$wants" ]] || fail "enabled: no link $wants"

  out=$(in_root dpkg -r uego-display 2>&1) || fail "dpkg -r: $out"
  [[ ! -e "$root/lib/systemd/system/$unit" && ! -e "$root/usr/bin/uego-display" ]] || fail "removed: files left"
  [[ "$(readlink "$mask")" == /dev/null ]] || fail "removed: the unit is not masked"
  [[ -L "$wants" ]] || fail "removed: the enabled unit's link went before the purge"
  [[ -f "$root/etc/default/uego-display" ]] || fail "removed: the settings went before the purge"
  has_user || fail "removed: the user uego went"

  out=$(in_root dpkg -P uego-display 2>&1) || fail "dpkg -P: $out"
  [[ ! -e "$wants" && ! -L "$wants" ]] || fail "purged: the unit is still enabled ($wants)"
  [[ ! -L "$mask" ]] || fail "purged: the unit is still masked"
  notes=$(ls -A "$state" 2>/dev/null | grep uego)
  [[ -z "$notes" ]] || fail "purged: the notes of its links stay: $notes"
  [[ ! -e "$root/etc/default/uego-display" ]] || fail "purged: the settings file stays"
  has_user || fail "purged: the user uego went (Debian keeps a system user)"

  asked=$(cat "$root/tmp/asked" 2>/dev/null)
  if [[ $running == no ]]; then
    [[ -z "$asked" ]] || fail "systemd not running, yet asked: $asked"
  else
    grep -qx "deb-systemd-invoke stop $unit" <<<"$asked" || fail "remove did not stop the unit; asked: $asked"
    grep -qx "systemctl --system daemon-reload" <<<"$asked" || fail "systemd was not told of the unit's going; asked: $asked"
    ! grep -q "start\|enable" <<<"$asked" || fail "the unit was started or enabled: $asked"
  fi
done
exit $failed
