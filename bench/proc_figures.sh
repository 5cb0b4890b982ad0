# Figures of a running process from /proc, for the benchmark scripts (sourced, not run).
#   cpu_ns PID    CPU nanoseconds of all its threads
#   wakes PID     voluntary context switches of all its threads
#   peak_kb PID   peak resident memory (VmHWM), kB
#   pss_kb PID    proportional set size (what it costs beside the others sharing its pages), kB
#   rss_kb PID    resident memory now, kB
#   gl_maps PID   how many of its mappings are OpenGL's, EGL's or the GPU's drivers (there should
#                 be none)
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { print s + 0 }'; }
wakes() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/ { s += $2 } END { print s + 0 }'; }
peak_kb() { awk '/VmHWM/ { print $2 }' "/proc/$1/status"; }
pss_kb() { awk '/^Pss:/ { print $2 }' "/proc/$1/smaps_rollup"; }
rss_kb() { awk '/^Rss:/ { print $2 }' "/proc/$1/smaps_rollup"; }
gl_maps() { grep -cE 'lib(GL|EGL|GLX|GLdispatch|gbm|drm)|dri/' "/proc/$1/maps" || true; }
