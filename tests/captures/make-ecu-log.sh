#!/usr/bin/env bash
# Makes drive-ecu.msl, the engine computer's log of the corpus drive for the README's merge
# example (and its pictures, docs/plot-merged.png and the fuel table's docs/table-drive.png), from what the display showed in drive.ucap: 10 rows a second, starting 2.5 s after
# the capture (its Capture Date says so), engine speed and load made up, and EGO the voltage of
# the ECU's own switching oxygen sensor, which the mixture drives: high rich, low lean.
#
#   tests/captures/make-ecu-log.sh [BUILD_DIR]     (make-captures.sh runs it, after which the
#                                                  golden plot-merged.png is made again)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
start_us=$("$build/uego-log" info --json "$here/drive.ucap" | sed 's/.*"start_unix_us": \([0-9]*\).*/\1/')
ecu_ms=$(( start_us / 1000 + 2500 ))
date=$(date -u -d "@$(( ecu_ms / 1000 ))" +%Y-%m-%dT%H:%M:%S).$(printf %03d $(( ecu_ms % 1000 )))Z
"$build/uego-log" decode "$here/drive.ucap" | awk -F, -v date="$date" '
    BEGIN { print "\"Engine computer log (example)\""; print "\"Capture Date: " date "\"";
            print "Time\tRPM\tMAP\tEGO"; print "s\trpm\tkPa\tV" }
    NR > 1 { t[n] = $1; afr[n] = $2; warm[n] = $5; n++ }
    END {
        srand(1)
        for (k = 0; 2.5 + k / 10 <= t[n - 1]; k++) {
            while (i + 1 < n && t[i + 1] <= 2.5 + k / 10) i++
            ego = warm[i] == "1" ? 0.45 : 0.1 + 0.8 / (1 + exp((afr[i] - 14.7) * 4))
            printf "%.3f\t%d\t%d\t%.3f\n", k / 10, 850 + (k * 37) % 2400, 35 + (k * 13) % 60, ego + (rand() - 0.5) * 0.04
        }
    }' > "$here/drive-ecu.msl"
merged=$(mktemp --suffix=.msl)
trap 'rm -f "$merged"' EXIT
"$build/uego-log" merge "$here/drive.ucap" "$here/drive-ecu.msl" -o "$merged" --lag 0.3
"$build/uego-log" plot "$here/drive.ucap" --ecu "$merged" --field EGO -o "$here/../../docs/plot-merged.png"
"$build/uego-log" table "$merged" --x-bins 1000,1500,2000,2500,3000 --y-bins 40,60,80 --format png \
    -o "$here/../../docs/table-drive.png"
