#!/usr/bin/env bash
# uego-log record --dir at start-up on a directory of many old drives, --max-files 1, on a disk
# whose every sync takes SYNC_MS (uego-log-seamed): how long after the start the line is open
# (the start line said), and how long until the first old drive is deleted (each deletion is
# synced in the directory, so on such a disk they go one a sync, behind the line).
#   bench/record_start.sh [BUILD_DIR] [DRIVES] [SYNC_MS]     (defaults: build, 9905, 700)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
drives=${2:-9905}
sync_ms=${3:-700}
source bench/scratch.sh
needs "$build" uego-log-seamed uego-sim

"$build/uego-sim" steady --link "$tmp/com1" >/dev/null &
pids+=($!)
for _ in $(seq 100); do [[ -L "$tmp/com1" ]] && break; sleep 0.05; done
mkdir "$tmp/drives"
(cd "$tmp/drives" && seq -f 'uego-%06g-20261225-080000.ucap' 1 "$drives" | xargs touch)

now() { date +%s.%N; }
start=$(now)
UEGO_SEAM_SYNC_MS=$sync_ms "$build/uego-log-seamed" record --device "$tmp/com1" --dir "$tmp/drives" \
  --keep-free 0 --max-files 1 2>"$tmp/said" &
rec=$!
pids+=($rec)
opened=""
deleted=""
for _ in $(seq 6000); do
  [[ -z "$opened" ]] && grep -q "recording" "$tmp/said" && opened=$(now)
  [[ -z "$deleted" ]] && grep -q "deleted uego-" "$tmp/said" && deleted=$(now)
  [[ -n "$opened" && -n "$deleted" ]] && break
  sleep 0.01
done
kill -TERM "$rec"; wait "$rec" || true

echo "uego-log record --dir, $drives old drives, --max-files 1, every sync ${sync_ms} ms:"
awk -v s="$start" -v o="$opened" -v d="$deleted" 'BEGIN {
  printf "  line open after:            %.3f s\n", o - s
  printf "  first old drive deleted at: %.3f s\n", d - s }'
