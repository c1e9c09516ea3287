#!/usr/bin/env bash
# Sets the machine up (packages, configure, build) and runs every test, with the Windows build's
# checks under Wine (scripts/test-windows.sh) beside the display runs.
# BUILD_DIR, BUILD_TYPE and CMAKE_EXTRA choose another build (the sanitizer run uses them);
# LKV_WINDOWS=0 leaves the Windows build and its packages out. The tour's series (display tests
# labelled tour_series) run with the other display runs. NEXT_BUILD_DIR (with NEXT_BUILD_TYPE and
# NEXT_CMAKE_EXTRA) builds a further tree on the time the display runs leave, for a later pass.
# LEAVE_OUT=LABEL skips the tests of that label (the sanitized pass: "scripts", whose tests run
# none of the build's programs).
set -euo pipefail
cd "$(dirname "$0")/.."
windows="${LKV_WINDOWS:-1}"
if [ "$windows" = 0 ]; then
  scripts/setup.sh
else
  scripts/setup.sh --windows
fi
dir="${BUILD_DIR:-build}"
# Window and drawing tests need an X display: give them a virtual one when none is there, larger
# than the tours' 1600x900 windows (a window past the screen's edge cannot be clicked there).
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
  rm -f "$dir/xvfb.display"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$dir/xvfb.display" 2>"$dir/xvfb.log" &
  xvfb_pid=$!
  trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
  for _ in $(seq 1 100); do
    [ -s "$dir/xvfb.display" ] && break
    sleep 0.1
  done
  [ -s "$dir/xvfb.display" ] || { echo "Xvfb did not start:"; cat "$dir/xvfb.log"; exit 1; }
  export DISPLAY=":$(cat "$dir/xvfb.display")"
fi
export LSAN_OPTIONS="suppressions=$PWD/scripts/tests/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
run_ctest() { ctest --test-dir "$dir" --output-on-failure --no-tests=error --timeout 600 "$@"; }

# The display runs play in real time, one at a time (windows on one X server take the focus from
# each other), and leave part of the machine idle. The other tests, the Windows checks, then the
# benchmarks' build run beside them in the idle scheduling class (only on time the display runs
# leave), so that a display run's frames and timed checks find the machine much as if alone.
start=$SECONDS
run_ctest -j 1 -L display >"$dir/display-tests.log" 2>&1 &
display_pid=$!
status=0
(
  chrt --idle -p 0 "$BASHPID"
  # A list's status is tested here, so errexit is off inside: each failure is kept by hand.
  beside=0
  run_ctest -j "$(nproc)" -LE "^(display${LEAVE_OUT:+|$LEAVE_OUT})\$" || beside=$?
  echo "stage $dir: tests beside the display runs $((SECONDS - start)) s"
  if [ "$windows" != 0 ]; then
    BUILD_DIR="$dir" scripts/test-windows.sh || beside=$?
  fi
  bench_start=$SECONDS
  cmake --build "$dir" --target benchmarks -j "$(nproc)" >"$dir/benchmarks-build.log" 2>&1 ||
    { beside=1; cat "$dir/benchmarks-build.log"; }
  echo "stage $dir: benchmarks built in $((SECONDS - bench_start)) s"
  if [ -n "${NEXT_BUILD_DIR:-}" ]; then
    BUILD_DIR="$NEXT_BUILD_DIR" BUILD_TYPE="${NEXT_BUILD_TYPE:-RelWithDebInfo}" CMAKE_EXTRA="${NEXT_CMAKE_EXTRA:-}" \
      scripts/setup.sh >"$dir/next-build.log" 2>&1 || { beside=1; cat "$dir/next-build.log"; }
    grep '^stage ' "$dir/next-build.log" || true
  fi
  exit "$beside"
) || status=$?
display_status=0
wait "$display_pid" || display_status=$?
cat "$dir/display-tests.log"
echo "stage $dir: tests $((SECONDS - start)) s"
[ "$display_status" -eq 0 ] || { echo "the display runs failed"; exit "$display_status"; }
exit "$status"
