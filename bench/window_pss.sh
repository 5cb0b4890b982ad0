#!/usr/bin/env bash
# Proportional memory (PSS) and resident memory of the display online, on X11 and on native
# Wayland (weston's X11 backend) in one Xvfb, on uego-sim's steady line: ROUNDS rounds of each
# display binary given (to compare two builds, say two links of the C++ runtime), each read from
# /proc/PID/smaps_rollup 4 s after the start.
#   bench/window_pss.sh [ROUNDS] [DISPLAY_BINARY...]     (defaults: 3, build/uego-display)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-3}
shift || true
binaries=("$@")
[[ ${#binaries[@]} -gt 0 ]] || binaries=(build/uego-display)
[[ $rounds =~ ^[1-9][0-9]*$ ]] || { echo "usage: bench/window_pss.sh [ROUNDS] [DISPLAY_BINARY...]" >&2; exit 2; }
for b in "${binaries[@]}" build/uego-sim; do [[ -x $b ]] || { echo "missing $b: build first" >&2; exit 1; }; done
command -v weston >/dev/null || { echo "weston is not installed (scripts/setup test installs it)" >&2; exit 1; }
source bench/proc_figures.sh

tmp=$(mktemp -d)
mkdir -m 700 "$tmp/xdg"
cleanup() {
  kill "${sim:-}" "${weston:-}" "${server_PID:-}" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
coproc server { exec scripts/display-server 2>"$tmp/xvfb.log"; }
read -r -t 10 x_display <&"${server[0]}" || { echo "no display server:" >&2; cat "$tmp/xvfb.log" >&2; exit 1; }
DISPLAY=$x_display XDG_RUNTIME_DIR="$tmp/xdg" weston --backend=x11-backend.so --socket=pss --width=800 --height=600 \
  --idle-time=0 >"$tmp/weston.log" 2>&1 & weston=$!
for _ in $(seq 100); do [[ -S "$tmp/xdg/pss" ]] && break; sleep 0.05; done
build/uego-sim steady --afr 13.5 --link "$tmp/com1" >/dev/null 2>&1 & sim=$!
for _ in $(seq 100); do [[ -L "$tmp/com1" ]] && break; sleep 0.05; done

printf '%-32s %-8s %8s %8s\n' display server "PSS kB" "RSS kB"
for _ in $(seq "$rounds"); do
  for b in "${binaries[@]}"; do
    for server in x11 wayland; do
      common=(UEGO_SCALE=1 UEGO_BELL_TONE=0 UEGO_COM1="$tmp/com1" UEGO_LPT1="$tmp/lpt1")
      if [[ $server == x11 ]]; then
        env -u WAYLAND_DISPLAY DISPLAY="$x_display" "${common[@]}" "$b" 2>/dev/null & pid=$!
      else
        env -u DISPLAY XDG_RUNTIME_DIR="$tmp/xdg" WAYLAND_DISPLAY=pss "${common[@]}" "$b" 2>/dev/null & pid=$!
      fi
      sleep 4
      printf '%-32s %-8s %8d %8d\n' "$b" "$server" "$(pss_kb "$pid")" "$(rss_kb "$pid")"
      kill "$pid"
      wait "$pid" 2>/dev/null || true
    done
  done
done
