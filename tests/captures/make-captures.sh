#!/usr/bin/env bash
# Makes the corpus of captures in this directory once: the simulator's scenarios recorded by
# the real uego-log record on the simulator's pseudo-terminal, and the edge cases no recorder
# gives on demand (make_corpus). Then the expected output beside each capture, the golden
# pictures made from them and the README's plot. Real timing differs from run to run, so the
# outputs are checked in and this is run again only when the corpus itself should change:
#
#   tests/captures/make-captures.sh [BUILD_DIR]     (default build/, as scripts/test makes it)
#
# Look at the new pictures (tests/golden/plot-*.png, screen-*.png) before committing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)

cmake --build "$build" -j "$(nproc)" --target uego-sim uego-log make_corpus uego_log_tests >/dev/null

# The recording machine an hour east of UTC, all year: the wall-clock tests then see an offset
# that differs both from UTC and from the zone they run the readers in.
export TZ=CET-1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# NAME SCENARIO ARGS...: the scenario for --duration seconds, recorded through the tap from the
# moment the simulator's line exists, as a user would start the recorder on a running line.
record() {
    local name=$1
    shift
    "$build/uego-sim" "$@" --exec "$build/uego-log" record -o "$work/$name.ucap" >/dev/null
}

record steady steady --duration 3
record drive drive --seed 1 --duration 20
# Two silences, the second still going on when the recording ends.
record dropout dropout --every 2 --silence 1.5 --duration 6.5
record noise noise --rate 0.02 --seed 1 --duration 3
record refused quote --rate 0.3 --afr 12.5 --seed 1 --duration 2
"$build/make_corpus" "$work"

# Only a whole set replaces the old one.
mv -f "$work"/*.ucap "$here/"
"$here/make-ecu-log.sh" "$build"
UEGO_UPDATE_GOLDEN=1 "$build/uego_log_tests" --gtest_brief=1 \
    --gtest_filter='CorpusTest.DecodeAndInfoGiveTheExpectedOutputs:PlotTest.*:ScreenTest.*' >/dev/null
"$build/uego-log" plot "$here/drive.ucap" -o "$root/docs/plot-drive.png"
for name in steady drive dropout noise refused; do
    echo "== $name"
    "$build/uego-log" info "$here/$name.ucap"
done
