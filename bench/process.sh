#!/usr/bin/env bash
# The whole program under Xvfb beside a floor program (bench/floor: the same window surface, one
# 4 x 10 update and a drain of the line every 110 ms, nothing else), both at once, each on its
# own line of steady frames: CPU per wall second, wake-ups a second (voluntary context switches)
# peak resident memory and proportional memory (PSS: shared pages split among the processes
# that map them, so what the process costs beside the others), online and then offline, as figures and as ratios to the floor. At
# scales 1 and 2, on a line that comes in the simulator's 24-byte writes and on one that comes
# a byte at a time at the 9600 pace, as an adapter that passes each byte on delivers it. Also
# the time from launch to the first screen. Last, the display alone on Wayland (weston's X11
# backend in that Xvfb), where it hands its picture over in shared memory, with weston's own CPU
# beside it.
# Each case runs ROUNDS times, each with both programs started afresh; a line gives the medians
# and, in brackets, the lowest and highest ratio of the rounds: on a shared machine one round
# can be 0.2x off either way.
#   bench/process.sh [BUILD_DIR] [SECONDS] [ROUNDS]     (defaults: build, 20, 3)
# Needs a build with the benchmarks (bench/floor, bench/line_feeder, bench/first_screen), Xvfb
# and, for the Wayland figures, weston.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
seconds=${2:-20}
rounds=${3:-3}
[[ $seconds =~ ^[1-9][0-9]*$ && $rounds =~ ^[1-9][0-9]*$ ]] || { echo "usage: bench/process.sh [BUILD_DIR] [SECONDS] [ROUNDS]" >&2; exit 2; }
source bench/scratch.sh
needs "$build" uego-display bench/floor bench/line_feeder bench/first_screen

# Tall enough for a scale-2 window with room for its frame (960 + 48 rows): a window that did
# not fit would be opened at scale 1.
coproc server { exec scripts/display-server --screen 2600x1100 2>"$tmp/xvfb.log"; }
# The rounds end their own processes (pids); the server lives to the end.
trap '[[ -n "${server_PID:-}" ]] && kill "$server_PID" 2>/dev/null; cleanup' EXIT
read -r -t 10 DISPLAY <&"${server[0]}" || { echo "no display server:" >&2; cat "$tmp/xvfb.log" >&2; exit 1; }
export DISPLAY SDL_AUDIODRIVER=dummy UEGO_BELL_TONE=0 UEGO_LPT1="$tmp/printer.txt"

# CPU, wake-ups, memory and GL mappings of a process.
source bench/proc_figures.sh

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

printf '%-6s %-5s %-8s | %-32s | %-34s | %-32s | %s\n' line scale state "CPU % display/floor [range]" "wakes/s display/floor [+1/pass]" "peak MB display/floor [range]" "PSS MB display/floor"
# One round: "cpu_display wakes_display cpu_floor wakes_floor" online, the same offline, then
# both peaks and both PSS in kB.
round() {  # bytes_per_write scale
  local settle=3
  "$build/bench/line_feeder" "$1" $((settle + seconds)) "$tmp/display.com1" & pids+=($!)
  "$build/bench/line_feeder" "$1" $((settle + seconds)) "$tmp/floor.com1" & pids+=($!)
  for _ in $(seq 100); do [[ -L "$tmp/display.com1" && -L "$tmp/floor.com1" ]] && break; sleep 0.05; done
  UEGO_SCALE=$2 UEGO_COM1="$tmp/display.com1" "$build/uego-display" 2>>"$tmp/display.err" & local display=$!
  UEGO_SCALE=$2 UEGO_COM1="$tmp/floor.com1" "$build/bench/floor" & local floor=$!
  pids+=("$display" "$floor")
  sleep "$settle"
  local online offline pss
  online=$(measure "$seconds" "$display" "$floor")
  pss="$(pss_kb "$display") $(pss_kb "$floor")"
  sleep 2  # into the silence
  offline=$(measure "$seconds" "$display" "$floor")
  echo "$online $offline $(peak_kb "$display") $(peak_kb "$floor") $pss"
  kill -TERM "$display" "$floor" "${pids[@]}" 2>/dev/null || true
  wait "$display" "$floor" "${pids[@]}" 2>/dev/null || true
  pids=()
}
run() {  # bytes_per_write scale
  local name=$([[ $1 == 1 ]] && echo byte || echo burst)
  : >"$tmp/rounds"
  for _ in $(seq "$rounds"); do round "$1" "$2" >>"$tmp/rounds"; done
  awk -v n="$name" -v k="$2" -v pr="$pass_rate" '
    function median(a, m,   i, j, t) {  # sorts a[1..m] in place
      for (i = 2; i <= m; ++i) for (j = i; j > 1 && a[j - 1] > a[j]; --j) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
      return m % 2 ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2
    }
    { r = NR; for (i = 1; i <= 12; ++i) v[i, r] = $i }
    END {
      for (s = 0; s <= 1; ++s) {
        o = 4 * s
        lo = 1e9; hi = 0; mlo = 1e9; mhi = 0
        for (r = 1; r <= NR; ++r) {
          cd[r] = v[o + 1, r]; wd[r] = v[o + 2, r]; cf[r] = v[o + 3, r]; wf[r] = v[o + 4, r]
          pd[r] = v[9, r]; pf[r] = v[10, r]; sd[r] = v[11, r]; sf[r] = v[12, r]
          cr[r] = cf[r] > 0 ? cd[r] / cf[r] : 0; if (cr[r] < lo) lo = cr[r]; if (cr[r] > hi) hi = cr[r]
          wx[r] = wf[r] > 0 ? (wd[r] - pr) / wf[r] : 0
          mr[r] = pf[r] > 0 ? pd[r] / pf[r] : 0; if (mr[r] < mlo) mlo = mr[r]; if (mr[r] > mhi) mhi = mr[r]
        }
        printf "%-6s %-5s %-8s | %6.3f %6.3f  %5.2fx [%4.2f-%4.2f] | %5.1f %5.1f  %5.2fx [%5.2fx+1] | %5.1f %5.1f  %4.2fx [%4.2f-%4.2f] | %5.2f %5.2f\n",
          n, k, (s ? "offline" : "online"), median(cd, NR), median(cf, NR), median(cr, NR), lo, hi,
          median(wd, NR), median(wf, NR), (median(wf, NR) > 0 ? median(wd, NR) / median(wf, NR) : 0), median(wx, NR),
          median(pd, NR) / 1024, median(pf, NR) / 1024, median(mr, NR), mlo, mhi, median(sd, NR) / 1024, median(sf, NR) / 1024
      }
    }' "$tmp/rounds"
}
for bytes in 24 1; do
  for scale in 1 2; do run "$bytes" "$scale"; done
done
echo "targets (online, ratios to the floor): CPU <= 1.2x, wake-ups <= 1.2x plus one a pass, peak memory <= 1.1x; offline below the floor"

# Time to the first screen, best of five launches (the first pays for cold caches).
best=
for _ in 1 2 3 4 5; do
  ms=$(UEGO_SCALE=1 UEGO_COM1=/nonexistent "$build/bench/first_screen" "$(date +%s%N)" 2>/dev/null)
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
pss=$(pss_kb "$display")
gl=$(gl_maps "$display")
sleep 2
offline=$(measure "$seconds" "$display" "$weston")
awk -v on="$online" -v off="$offline" -v pd="$(peak_kb "$display")" -v ps="$pss" -v gl="$gl" 'BEGIN {
  split(on, a, " "); split(off, b, " ")
  printf "Wayland (weston in Xvfb), scale 1, burst line: display CPU %.3f %% online, %.3f %% offline; %.1f wakes/s online, %.1f offline; peak %.1f MB, PSS %.2f MB, %d OpenGL/EGL/DRI mappings; weston %.3f %% online\n",
    a[1], b[1], a[2], b[2], pd / 1024, ps / 1024, gl, a[3]
}'
