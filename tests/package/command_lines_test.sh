#!/usr/bin/env bash
# --help and --version of the programs: the one version, and the display's command line: at most
# one device, anything else refused before anything is opened.
#   command_lines_test.sh UEGO_DISPLAY UEGO_SIM VERSION [UEGO_LOG]
set -uo pipefail
display=$1 sim=$2 version=$3 log=${4:-}
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# command, expected exit code, expected first line of standard output
while IFS='|' read -r args code first; do
  [[ -z "$args" ]] && continue
  read -ra argv <<<"$args"
  out=$("${argv[@]}" 2>"$tmp/err")
  got=$?
  [[ $got -eq $code ]] || fail "$args: exit $got, not $code ($(head -1 "$tmp/err"))"
  [[ "$(head -1 <<<"$out")" == "$first" ]] || fail "$args: first line '$(head -1 <<<"$out")', not '$first'"
  [[ -s "$tmp/err" ]] && fail "$args: wrote to stderr: $(head -1 "$tmp/err")"
done <<EOF2
$display --version|0|uego-display $version
$display -V|0|uego-display $version
$display --help|0|Usage: uego-display [DEVICE]
$display -h|0|Usage: uego-display [DEVICE]
$sim --version|0|uego-sim $version
$sim -V|0|uego-sim $version
$sim drive --seed 3 --version|0|uego-sim $version
$sim --help|0|Usage: uego-sim [SCENARIO] [OPTIONS] [--exec COMMAND [ARGS...]]
$sim -h|0|Usage: uego-sim [SCENARIO] [OPTIONS] [--exec COMMAND [ARGS...]]
${log:+$log --version|0|uego-log $version}
EOF2

help=$("$display" --help)
for word in "  A " "  L " "  P " "  Esc " UEGO_COM1 UEGO_LPT1 UEGO_SCALE UEGO_FULLSCREEN "uego-display $version"; do
  grep -qF -- "$word" <<<"$help" || fail "uego-display --help does not mention '$word'"
done

# Anything but one device (or --help, --version alone) is exit code 2 with one line saying how
# to call it, before anything is opened: the printer file, created at start, is not there.
for args in "--version extra" "extra --help" "-v" "--versions" "--bogus" "/dev/ttyUSB0 /dev/ttyUSB1" "-- a b" ""; do
  if [[ -z "$args" ]]; then argv=(""); else read -ra argv <<<"$args"; fi
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY UEGO_COM1="$tmp/none" \
        UEGO_LPT1="$tmp/printer" timeout 20 "$display" "${argv[@]}" 2>"$tmp/err")
  got=$?
  [[ $got -eq 2 && -z "$out" ]] || fail "uego-display '$args': exit $got, stdout '$out' (a bad command line)"
  [[ $(wc -l <"$tmp/err") -eq 1 ]] && grep -q '^uego-display: .*usage: uego-display \[DEVICE\]' "$tmp/err" ||
    fail "uego-display '$args': not one usage line on stderr: $(cat "$tmp/err")"
  [[ -e "$tmp/printer" ]] && fail "uego-display '$args': opened the printer before refusing the command line"
  rm -f "$tmp/printer"
done
exit $failed
