#!/usr/bin/env bash
# The whole program under Xvfb beside a floor program (bench/floor: the same window surface, one
# 4 x 10 update and a drain of the line every 110 ms, nothing else), both at once, each on its
# own line of steady frames: CPU per wall second, wake-ups a second (voluntary context switches)
# and peak resident memory, online and then offline, as figures and as ratios to the floor. At
# scales 1 and 2, on a line that comes in the simulator's 24-byte writes and on one that comes
# a byte at a time at the 9600 pace, as an adapter that passes each byte on delivers it. Also
# the time from launch to the first screen. Last, the display alone on Wayland (weston's X11
# backend in that Xvfb), where it hands its picture over in shared memory, with weston's own CPU
# beside it.
#   bench/process.sh [BUILD_DIR] [SECONDS]     (defaults: build, 20)
# Needs a build with the benchmarks (bench/floor, bench/line_feeder, bench/first_screen), Xvfb
# and, for the Wayland figures, weston.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
seconds=${2:-20}
for f in uego-display bench/floor bench/line_feeder bench/first_screen; do
  [[ -x "$build/$f" ]] || { echo "missing $build/$f: build first (cmake --build $build)" >&2; exit 1; }
done

tmp=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [[ -n "${server_PID:-}" ]] && kill "$server_PID" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

# Tall enough for a scale-2 window with room for its frame (960 + 48 rows): a window that did
# not fit would be opened at scale 1.
coproc server { exec tests/support/display-server --screen 2600x1100 2>"$tmp/xvfb.log"; }
read -r -t 10 DISPLAY <&"${server[0]}" || { echo "no display server:" >&2; cat "$tmp/xvfb.log" >&2; exit 1; }
export DISPLAY SDL_AUDIODRIVER=dummy UEGO_LPT1="$tmp/printer.txt"

# CPU nanoseconds and voluntary context switches of every thread of a process.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { print s + 0 }'; }
wakes() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/ { s += $2 } END { print s + 0 }'; }
peak_kb() { awk '/VmHWM/ { print $2 }' "/proc/$1/status"; }

# One stretch: "cpu% wakes/s" of each of the two processes.
measure() {  # seconds pid_a pid_b
  local ca wa cb wb
  ca=$(cpu_ns "$2"); wa=$(wakes "$2"); cb=$(cpu_ns "$3"); wb=$(wakes "$3")
  sleep "$1"
  awk -v s="$1" -v c1="$ca" -v c2="$(cpu_ns "$2")" -v w1="$wa" -v w2="$(wakes "$2")" \
      -v d1="$cb" -v d2="$(cpu_ns "$3")" -v x1="$wb" -v x2="$(wakes "$3")" \
      'BEGIN { printf "%.3f %.1f %.3f %.1f", 100 * (c2 - c1) / 1e9 / s, (w2 - w1) / s, 100 * (d2 - d1) / 1e9 / s, (x2 - x1) / s }'
}

# The fresh-frame wait wakes the display once a pass beyond what the floor does.
pass_rate=$(awk 'BEGIN { printf "%.2f", 1000 / 110 }')

printf '%-6s %-5s %-8s | %-22s | %-24s | %s\n' line scale state "CPU % display/floor" "wakes/s display/floor" "peak MB display/floor"
run() {  # bytes_per_write scale
  local name=$([[ $1 == 1 ]] && echo byte || echo burst) settle=3
  "$build/bench/line_feeder" "$1" $((settle + seconds)) "$tmp/display.com1" & pids+=($!)
  "$build/bench/line_feeder" "$1" $((settle + seconds)) "$tmp/floor.com1" & pids+=($!)
  for _ in $(seq 100); do [[ -L "$tmp/display.com1" && -L "$tmp/floor.com1" ]] && break; sleep 0.05; done
  UEGO_SCALE=$2 UEGO_COM1="$tmp/display.com1" "$build/uego-display" 2>>"$tmp/display.err" & local display=$!
  UEGO_SCALE=$2 UEGO_COM1="$tmp/floor.com1" "$build/bench/floor" & local floor=$!
  pids+=("$display" "$floor")
  sleep "$settle"
  local online offline
  online=$(measure "$seconds" "$display" "$floor")
  sleep 2  # into the silence
  offline=$(measure "$seconds" "$display" "$floor")
  local pd pf
  pd=$(peak_kb "$display"); pf=$(peak_kb "$floor")
  kill -TERM "$display" "$floor" "${pids[@]}" 2>/dev/null || true
  wait "$display" "$floor" "${pids[@]}" 2>/dev/null || true
  pids=()
  for state in online offline; do
    local v=$([[ $state == online ]] && echo "$online" || echo "$offline")
    awk -v n="$name" -v k="$2" -v st="$state" -v v="$v" -v pd="$pd" -v pf="$pf" -v pr="$pass_rate" 'BEGIN {
      split(v, m, " ")
      wr = m[4] > 0 ? m[2] / m[4] : 0
      printf "%-6s %-5s %-8s | %6.3f %6.3f  %5.2fx | %5.1f %5.1f  %5.2fx (%4.2fx+1/pass) | %5.1f %5.1f  %4.2fx\n",
        n, k, st, m[1], m[3], (m[3] > 0 ? m[1] / m[3] : 0), m[2], m[4], wr, (m[4] > 0 ? (m[2] - pr) / m[4] : 0),
        pd / 1024, pf / 1024, (pf > 0 ? pd / pf : 0)
    }'
  done
}
for bytes in 24 1; do
  for scale in 1 2; do run "$bytes" "$scale"; done
done
echo "targets (online, ratios to the floor): CPU <= 1.2x, wake-ups <= 1.2x plus one a pass, peak memory <= 1.1x; offline below the floor"

# Time to the first screen, best of five launches (the first pays for cold caches).
best=
for _ in 1 2 3 4 5; do
  ms=$(UEGO_SCALE=1 UEGO_COM1=/nonexistent "$build/bench/first_screen" "$(date +%s%N)")
  best=$(awk -v a="$ms" -v b="${best:-1e9}" 'BEGIN { print (a < b ? a : b) }')
done
echo "first screen: ${best} ms (best of 5; target <= 150 ms)"

command -v weston >/dev/null || { echo "weston is not installed (scripts/setup test installs it): no Wayland figures"; exit 0; }
mkdir -m 700 "$tmp/xdg"
XDG_RUNTIME_DIR="$tmp/xdg" weston --backend=x11-backend.so --socket=bench --width=800 --height=600 --idle-time=0 \
  >"$tmp/weston.log" 2>&1 & weston=$!
pids+=("$weston")
for _ in $(seq 100); do [[ -S "$tmp/xdg/bench" ]] && break; sleep 0.05; done
[[ -S "$tmp/xdg/bench" ]] || { echo "weston did not come up:" >&2; cat "$tmp/weston.log" >&2; exit 1; }
"$build/bench/line_feeder" 24 $((3 + seconds)) "$tmp/wayland.com1" & pids+=($!)
for _ in $(seq 100); do [[ -L "$tmp/wayland.com1" ]] && break; sleep 0.05; done
env -u DISPLAY XDG_RUNTIME_DIR="$tmp/xdg" WAYLAND_DISPLAY=bench UEGO_SCALE=1 UEGO_COM1="$tmp/wayland.com1" \
  "$build/uego-display" 2>>"$tmp/display.err" & display=$!
pids+=("$display")
sleep 3
online=$(measure "$seconds" "$display" "$weston")
sleep 2
offline=$(measure "$seconds" "$display" "$weston")
awk -v on="$online" -v off="$offline" -v pd="$(peak_kb "$display")" 'BEGIN {
  split(on, a, " "); split(off, b, " ")
  printf "Wayland (weston in Xvfb), scale 1, burst line: display CPU %.3f %% online, %.3f %% offline; %.1f wakes/s online, %.1f offline; peak %.1f MB; weston %.3f %% online\n",
    a[1], b[1], a[2], b[2], pd / 1024, a[3]
}'
