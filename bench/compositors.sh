#!/usr/bin/env bash
# The display full screen on each desk it is meant for: X11 (an Xvfb), Xwayland and native
# Wayland under cage (its X11 backend in an Xvfb, or its headless backend, pixman renderer, as
# the test user when run as root, the display started by cage as the kiosk unit starts it),
# native Wayland under weston (kiosk shell, its X11 backend in an Xvfb, the display started once
# weston listens). For each, on a
# steady 13.5 from the simulator: the time from the compositor's start to the first reading on
# screen (screenshots polled until the big digits show), then the display's CPU per wall second
# and its PSS while online. Each desk ROUNDS times; a line gives the medians and, in brackets,
# the lowest and highest.
#   bench/compositors.sh [BUILD_DIR] [SECONDS] [ROUNDS]     (defaults: build, 10, 3)
# DESKS="x11 weston" measures only those (default: x11 cage-xwayland cage-wayland
# cage-headless-xwayland cage-headless-wayland weston; also x11-1x, the X11 desk at 640 x 480).
# Needs Xvfb, ImageMagick, xdotool, cage, grim, Xwayland and weston (scripts/setup test installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
seconds=${2:-10}
rounds=${3:-3}
[[ $seconds =~ ^[1-9][0-9]*$ && $rounds =~ ^[1-9][0-9]*$ ]] || { echo "usage: bench/compositors.sh [BUILD_DIR] [SECONDS] [ROUNDS]" >&2; exit 2; }
source bench/scratch.sh
needs "$build" uego-display uego-sim
source bench/proc_figures.sh
chmod 711 "$tmp"

# cage refuses root: as root, cage and the display run as the test user, from a copy of the
# program that user can read wherever the build tree is.
as_user=()
owner=$(id -un)
if [[ $(id -u) -eq 0 ]]; then
  getent passwd uego-test >/dev/null || { echo "no user uego-test (scripts/setup test makes it)" >&2; exit 1; }
  as_user=(setpriv --reuid=uego-test --regid=uego-test --clear-groups)
  owner=uego-test
fi
install -m 755 "$build/uego-display" "$tmp/uego-display"

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# True when the screenshot shows digits: the big-digit band of the picture (placed as large as
# the output's aspect allows) is more than 5 % white; the offline and warm-up screens show one
# small block there (under 2 %).
digits_shown() {  # png width height
  local crop
  crop=$(awk -v w="$2" -v h="$3" 'BEGIN {
    s = w / 640 < h / 480 ? w / 640 : h / 480; left = (w - 640 * s) / 2; top = (h - 480 * s) / 2
    printf "%dx%d+%d+%d", 400 * s, 90 * s, left + 100 * s, top + 50 * s }')
  local white
  white=$(convert "$1" -crop "$crop" +repage -fuzz 10% -fill black +opaque white -format "%[fx:mean]" info: 2>/dev/null) || return 1
  awk -v f="$white" 'BEGIN { exit !(f > 0.05) }'
}

# One round on a desk: "ms_to_first_reading cpu_percent pss_kb", or "fail" with why on stderr.
round() {  # desk
  local r="$tmp/round" display= start shot ms
  rm -rf "$r"; mkdir -m 711 "$r"; mkdir -m 700 "$r/run"; chown "$owner" "$r/run"
  "$build/uego-sim" steady --afr 13.5 --volts 12.5 --link "$r/com1" >"$r/sim.out" 2>&1 & pids+=($!)
  for _ in $(seq 100); do [[ -L "$r/com1" ]] && break; sleep 0.05; done
  chown "$owner" "$(readlink -f "$r/com1")"
  local env=(UEGO_COM1="$r/com1" UEGO_LPT1="$r/run/lpt1" UEGO_FULLSCREEN=1 XDG_RUNTIME_DIR="$r/run")
  local w h grab
  case "$1" in
    x11 | x11-1x | weston)
      # x11-1x: the same desk on a 640 x 480 screen, where full screen is scale 1, for the cost
      # of scaling (x11 is 1280 x 720: 1.5x).
      case $1 in x11) w=1280 h=720 ;; x11-1x) w=640 h=480 ;; *) w=1024 h=600 ;; esac
      coproc server { exec scripts/display-server --screen "${w}x${h}" 2>"$r/xvfb.log"; }
      pids+=("$server_PID")
      local x
      [[ $1 == weston ]] && { read -r -t 10 x <&"${server[0]}"; }
      start=$(now_ms)
      if [[ $1 == x11* ]]; then
        read -r -t 10 x <&"${server[0]}" || { echo "no X server" >&2; echo fail; return; }
        env -i PATH="$PATH" DISPLAY="$x" "${env[@]}" "$build/uego-display" 2>"$r/display.err" & display=$!
      else
        env -i PATH="$PATH" DISPLAY="$x" XDG_RUNTIME_DIR="$r/run" weston --backend=x11-backend.so --shell=kiosk-shell.so \
          --socket=bench --width=$w --height=$h --idle-time=0 --use-pixman >"$r/weston.log" 2>&1 & pids+=($!)
        for _ in $(seq 200); do [[ -S "$r/run/bench" ]] && break; sleep 0.01; done
        env -i PATH="$PATH" WAYLAND_DISPLAY=bench "${env[@]}" "$build/uego-display" 2>"$r/display.err" & display=$!
        # weston's own pointer is drawn in the middle of its output until moved away.
        DISPLAY="$x" xdotool mousemove $((w - 1)) $((h - 1)) >/dev/null 2>&1 || true
      fi
      pids+=("$display")
      grab=(env DISPLAY="$x" import -window root "png24:$r/shot.png")
      ;;
    cage-xwayland | cage-wayland | cage-headless-xwayland | cage-headless-wayland)
      local x unset_other=-uDISPLAY backend
      if [[ $1 == cage-headless-* ]]; then
        w=1280 h=720  # the headless backend's output
        backend=(WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1)
      else
        w=1024 h=768  # the X11 backend's output
        coproc server { exec scripts/display-server --screen "${w}x${h}" 2>"$r/xvfb.log"; }
        pids+=("$server_PID")
        read -r -t 10 x <&"${server[0]}"
        backend=(DISPLAY="$x" WLR_BACKENDS=x11)
      fi
      [[ $1 == *-xwayland ]] && unset_other=-uWAYLAND_DISPLAY
      start=$(now_ms)
      env -i PATH="$PATH" "${backend[@]}" WLR_RENDERER=pixman "${env[@]}" \
        "${as_user[@]}" cage -- env "$unset_other" "$tmp/uego-display" >"$r/cage.log" 2>&1 & pids+=($!)
      local cage=$!
      for _ in $(seq 500); do display=$(pgrep -P "$cage" -x uego-display || true); [[ -n $display ]] && break; sleep 0.01; done
      grab=(env XDG_RUNTIME_DIR="$r/run" WAYLAND_DISPLAY=wayland-0 grim "$r/shot.png")
      ;;
  esac
  ms=
  while (($(now_ms) - start < 20000)); do
    if "${grab[@]}" >/dev/null 2>&1 && digits_shown "$r/shot.png" "$w" "$h"; then ms=$(($(now_ms) - start)); break; fi
  done
  if [[ -z $ms || -z $display ]]; then
    cp "$r/shot.png" "/tmp/compositors-$1.png" 2>/dev/null || true
    echo "$1: no reading on screen within 20 s (the last screenshot: /tmp/compositors-$1.png)" >&2
    echo fail
  else
    local c1 c2
    c1=$(cpu_ns "$display"); sleep "$seconds"; c2=$(cpu_ns "$display")
    awk -v ms="$ms" -v c1="$c1" -v c2="$c2" -v s="$seconds" -v pss="$(pss_kb "$display")" \
      'BEGIN { printf "%d %.3f %d\n", ms, 100 * (c2 - c1) / 1e9 / s, pss }'
  fi
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  pids=()
}

printf '%-14s | %-26s | %-26s | %s\n' desk "first reading ms [range]" "CPU % online [range]" "PSS MB online [range]"
for desk in ${DESKS:-x11 cage-xwayland cage-wayland cage-headless-xwayland cage-headless-wayland weston}; do
  : >"$tmp/rounds"
  for _ in $(seq "$rounds"); do round "$desk" >>"$tmp/rounds"; done
  awk -v d="$desk" '
    function median(a, m,   i, j, t) {
      for (i = 2; i <= m; ++i) for (j = i; j > 1 && a[j - 1] > a[j]; --j) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
      return m % 2 ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2
    }
    $1 == "fail" { ++failed; next }
    { ++n; t[n] = $1; c[n] = $2; p[n] = $3 / 1024 }
    END {
      if (n == 0) { printf "%-14s | no round showed a reading (%d failed)\n", d, failed; exit }
      mt = median(t, n); mc = median(c, n); mp = median(p, n)
      printf "%-14s | %6d [%d-%d]%*s | %6.3f [%.3f-%.3f]%*s | %5.1f [%.1f-%.1f]%s\n", d, mt, t[1], t[n], 1, "", mc, c[1], c[n], 1, "",
        mp, p[1], p[n], (failed ? sprintf("  (%d of %d rounds failed)", failed, failed + n) : "")
    }' "$tmp/rounds"
done
echo "target: from the kiosk compositor's start to the first reading on screen at most 1 s"
