#!/usr/bin/env bash
# Without a desktop, the display reads the controller that UEGO_COM1 names, never the
# simulator in its place; without UEGO_COM1 the simulator plays. Told apart by what
# scripts/demo starts: the display itself, with UEGO_COM1 as given, or uego-sim.
#   demo_named_controller_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# UEGO_COM1 (empty: unset) | the program scripts/demo must start | the one it must not
while IFS='|' read -r com1 wanted unwanted; do
  env -u DISPLAY -u WAYLAND_DISPLAY ${com1:+UEGO_COM1=$com1} UEGO_DEMO_SECONDS=3 \
    "$source_dir/scripts/demo" "$tmp/shot.png" >"$tmp/out" 2>"$tmp/err" &
  demo=$!
  seen=
  for _ in $(seq 100); do
    children=$(ps -o pid=,comm= --ppid "$demo" 2>/dev/null)
    grep -qw "$unwanted" <<<"$children" && { fail "UEGO_COM1='$com1': scripts/demo started $unwanted"; break; }
    seen=$(awk -v w="$wanted" '$2 == w {print $1}' <<<"$children")
    [[ -n "$seen" ]] && break
    sleep 0.1
  done
  if [[ -z "$seen" ]]; then
    fail "UEGO_COM1='$com1': scripts/demo did not start $wanted"
  elif [[ -n "$com1" ]] && ! tr '\0' '\n' <"/proc/$seen/environ" | grep -qxF "UEGO_COM1=$com1"; then
    fail "UEGO_COM1='$com1': the display was not given it"
  fi
  wait "$demo" || fail "UEGO_COM1='$com1': scripts/demo exit $?: $(cat "$tmp/err")"
  [[ -s "$tmp/shot.png" ]] || fail "UEGO_COM1='$com1': no screenshot"
  rm -f "$tmp/shot.png"
done <<EOF2
$tmp/controller|uego-display|uego-sim
|uego-sim|uego-display
EOF2
exit $failed
