# What the benchmark scripts share (sourced, not run):
#   needs BUILD PROGRAM...   exits 1 unless each BUILD/PROGRAM is built
#   $tmp                     a scratch directory, removed on exit
#   pids+=(PID)              a background process of the script's, killed on exit
needs() {
  local build=$1 f
  shift
  for f in "$@"; do
    [[ -x "$build/$f" ]] || { echo "missing $build/$f: build first (cmake --build $build)" >&2; exit 1; }
  done
}
tmp=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
