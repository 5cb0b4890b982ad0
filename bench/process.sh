#!/usr/bin/env bash
# The whole program under Xvfb against the simulator: CPU seconds per wall second while online
# and while offline, peak resident memory, and the time from launch to the first screen.
#   bench/process.sh [BUILD_DIR] [SECONDS]     (defaults: build, 30)
# Needs a build with the benchmarks (bench/first_screen) and the Xvfb package.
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

# Online for the first stretch, then the controller falls silent for the second.
settle=3
"$build/uego-sim" dropout --every $((settle + seconds)) --silence 100000 --link "$tmp/com1" >/dev/null &
sim=$!
for _ in $(seq 100); do [[ -L "$tmp/com1" ]] && break; sleep 0.05; done
UEGO_COM1="$tmp/com1" "$build/uego-display" &
pid=$!

measure() {  # seconds -> CPU % of one core over that time
  local a b
  a=$(cpu_ticks "$pid"); sleep "$1"; b=$(cpu_ticks "$pid")
  awk -v t=$((b - a)) -v c="$clk" -v s="$1" 'BEGIN { printf "%.2f", 100 * t / c / s }'
}
sleep "$settle"
online=$(measure "$seconds")
sleep 2  # into the silence
offline=$(measure "$seconds")
peak=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")
sim_cpu=$(awk -v t="$(cpu_ticks "$sim")" -v c="$clk" -v s=$((2 * seconds + settle + 2)) 'BEGIN { printf "%.2f", 100 * t / c / s }')
kill -TERM "$pid"
wait "$pid" || true

echo "uego-display under Xvfb, ${seconds} s each:"
echo "  CPU online:      ${online} % of one core     (target <= 0.5 %)"
echo "  CPU offline:     ${offline} % of one core     (target <= 0.5 %)"
echo "  peak memory:     $((peak / 1024)).$(( (peak % 1024) * 10 / 1024 )) MB              (target <= 12 MB)"
echo "  first screen:    ${best} ms (best of 5)     (target <= 150 ms)"
echo "uego-sim meanwhile: ${sim_cpu} % of one core"
