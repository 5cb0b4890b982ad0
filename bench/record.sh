#!/usr/bin/env bash
# uego-log record on the simulator's continuous 9600-baud stream: CPU per wall second of the
# recorder alone, and with a program behind the tap that reads every byte it forwards.
#   bench/record.sh [BUILD_DIR] [SECONDS]     (defaults: build, 30)
# CPU time of all the recorder's threads (its writer's too) from their schedstat, in nanoseconds,
# not the 10 ms ticks of /proc/PID/stat (bench/proc_figures.sh).
# bench/record_latency does the same byte by byte, as an adapter without buffering gives them.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
seconds=${2:-30}
source bench/scratch.sh
needs "$build" uego-log uego-sim

source bench/proc_figures.sh
measure() {  # pid seconds -> CPU % of one core over that time
  local a b
  a=$(cpu_ns "$1"); sleep "$2"; b=$(cpu_ns "$1")
  awk -v t=$((b - a)) -v s="$2" 'BEGIN { printf "%.3f", 100 * t / 1e9 / s }'
}

"$build/uego-sim" drive --link "$tmp/com1" >/dev/null &
pids+=($!)
for _ in $(seq 100); do [[ -L "$tmp/com1" ]] && break; sleep 0.05; done

# The floor: what any reader of this stream costs here, cat on the raw line.
stty -F "$tmp/com1" raw
cat "$tmp/com1" >/dev/null &
floor_pid=$!
pids+=($floor_pid)
sleep 2
floor=$(measure "$floor_pid" "$seconds")
kill "$floor_pid"; wait "$floor_pid" 2>/dev/null || true

"$build/uego-log" record --device "$tmp/com1" -o "$tmp/alone.ucap" 2>/dev/null &
rec=$!
pids+=($rec)
sleep 2
alone=$(measure "$rec" "$seconds")
kill -TERM "$rec"; wait "$rec" || true

"$build/uego-log" record --device "$tmp/com1" -o "$tmp/tap.ucap" --exec sh -c 'exec cat "$UEGO_COM1" >/dev/null' 2>/dev/null &
rec=$!
pids+=($rec)
sleep 2
tap=$(measure "$rec" "$seconds")
kill -TERM "$rec"; wait "$rec" || true
size=$(stat -c %s "$tmp/alone.ucap")

echo "uego-log record on uego-sim drive (9600 baud, written every 25 ms), ${seconds} s each:"
echo "  CPU of cat reading it:      ${floor} % of one core   (the floor on this machine)"
echo "  CPU recording:              ${alone} % of one core   (target <= 0.2 %)"
echo "  CPU recording and feeding:  ${tap} % of one core   (target <= 0.2 %)"
echo "  capture size:               $size bytes for $((seconds + 2)) s"
