#!/usr/bin/env bash
# The whole program under Xvfb against the simulator: CPU seconds per wall second while online
# and while offline, peak resident memory, and the time from launch to the first screen; then
# the same CPU and memory on Wayland (weston's X11 backend in that Xvfb), where SDL draws
# through a GPU texture (Mesa's software rasteriser here) for want of a software surface.
#   bench/process.sh [BUILD_DIR] [SECONDS]     (defaults: build, 30)
# Needs a build with the benchmarks (bench/first_screen) and the Xvfb and weston packages.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
seconds=${2:-30}
for f in uego-display uego-sim bench/first_screen; do
  [[ -x "$build/$f" ]] || { echo "missing $build/$f: build first (cmake --build $build)" >&2; exit 1; }
done

tmp=$(mktemp -d)
cleanup() {
  [[ -n "${sim:-}" ]] && kill "$sim" 2>/dev/null || true
  [[ -n "${weston_pid:-}" ]] && kill "$weston_pid" 2>/dev/null || true
  [[ -n "${server_PID:-}" ]] && kill "$server_PID" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

coproc server { exec tests/support/display-server --screen 1024x768 2>"$tmp/xvfb.log"; }
read -r -t 10 DISPLAY <&"${server[0]}" || { echo "no display server:" >&2; cat "$tmp/xvfb.log" >&2; exit 1; }
export DISPLAY
export UEGO_SCALE=1 UEGO_LPT1="$tmp/printer.txt"
clk=$(getconf CLK_TCK)

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# Time to the first screen, best of five launches (the first pays for cold caches).
best=
for _ in 1 2 3 4 5; do
  ms=$(UEGO_COM1=/nonexistent "$build/bench/first_screen" "$(date +%s%N)")
  best=$(awk -v a="$ms" -v b="${best:-1e9}" 'BEGIN { print (a < b ? a : b) }')
done

# One run of the display on whichever display its environment names: online for the first
# stretch, then the controller falls silent for the second. Sets online, offline, peak, sim_cpu.
measure_run() {
  local settle=3 link="$tmp/com1-$1"
  "$build/uego-sim" dropout --every $((settle + seconds)) --silence 100000 --link "$link" >/dev/null &
  sim=$!
  for _ in $(seq 100); do [[ -L "$link" ]] && break; sleep 0.05; done
  shift
  env "$@" UEGO_COM1="$link" "$build/uego-display" 2>>"$tmp/display.log" &
  pid=$!
  sleep "$settle"
  online=$(measure "$seconds")
  sleep 2  # into the silence
  offline=$(measure "$seconds")
  peak=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")
  sim_cpu=$(awk -v t="$(cpu_ticks "$sim")" -v c="$clk" -v s=$((2 * seconds + settle + 2)) 'BEGIN { printf "%.2f", 100 * t / c / s }')
  kill -TERM "$pid"
  wait "$pid" || true
  kill "$sim" 2>/dev/null || true
  wait "$sim" 2>/dev/null || true
  sim=
}

measure() {  # seconds -> CPU % of one core over that time
  local a b
  a=$(cpu_ticks "$pid"); sleep "$1"; b=$(cpu_ticks "$pid")
  awk -v t=$((b - a)) -v c="$clk" -v s="$1" 'BEGIN { printf "%.2f", 100 * t / c / s }'
}

mb() { echo "$(($1 / 1024)).$(( ($1 % 1024) * 10 / 1024 ))"; }

measure_run x11 DISPLAY="$DISPLAY"
echo "uego-display under Xvfb, ${seconds} s each:"
echo "  CPU online:      ${online} % of one core     (target <= 0.5 %)"
echo "  CPU offline:     ${offline} % of one core     (target <= 0.5 %)"
echo "  peak memory:     $(mb "$peak") MB              (target <= 12 MB)"
echo "  first screen:    ${best} ms (best of 5)     (target <= 150 ms)"
echo "uego-sim meanwhile: ${sim_cpu} % of one core"

command -v weston >/dev/null || { echo "weston is not installed (scripts/setup test installs it): no Wayland figures"; exit 0; }
mkdir -m 700 "$tmp/xdg"
XDG_RUNTIME_DIR="$tmp/xdg" weston --backend=x11-backend.so --socket=bench --width=800 --height=600 --idle-time=0 \
  >"$tmp/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 100); do [[ -S "$tmp/xdg/bench" ]] && break; sleep 0.05; done
[[ -S "$tmp/xdg/bench" ]] || { echo "weston did not come up:" >&2; cat "$tmp/weston.log" >&2; exit 1; }
weston_before=$(cpu_ticks "$weston_pid")
measure_run wayland -u DISPLAY XDG_RUNTIME_DIR="$tmp/xdg" WAYLAND_DISPLAY=bench
weston_cpu=$(awk -v t=$(($(cpu_ticks "$weston_pid") - weston_before)) -v c="$clk" -v s=$((2 * seconds + 5)) \
  'BEGIN { printf "%.2f", 100 * t / c / s }')
echo "uego-display on Wayland (weston in that Xvfb), ${seconds} s each:"
echo "  CPU online:      ${online} % of one core"
echo "  CPU offline:     ${offline} % of one core"
echo "  peak memory:     $(mb "$peak") MB"
echo "weston meanwhile:  ${weston_cpu} % of one core"
