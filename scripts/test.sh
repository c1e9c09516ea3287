#!/usr/bin/env bash
# Sets the machine up (packages, configure, build) and runs every test, then the Windows build's
# checks under Wine (scripts/test-windows.sh).
# BUILD_DIR, BUILD_TYPE and CMAKE_EXTRA choose another build (the sanitizer run uses them);
# LKV_WINDOWS=0 leaves the Windows build and its packages out; LKV_TOUR_SERIES=1 adds the tour's
# series runs (display tests labelled tour_series), which cost too long for every check.
set -euo pipefail
cd "$(dirname "$0")/.."
windows="${LKV_WINDOWS:-1}"
if [ "$windows" = 0 ]; then
  scripts/setup.sh
else
  scripts/setup.sh --windows
fi
# Window and drawing tests need an X display: give them a virtual one when none is there, larger
# than the tours' 1600x900 windows (a window past the screen's edge cannot be clicked there).
runner=()
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  runner=(xvfb-run -a -s "-screen 0 1920x1080x24")
fi
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
select=()
[ "${LKV_TOUR_SERIES:-0}" = 1 ] || select=(-LE tour_series)
start=$SECONDS
"${runner[@]}" ctest --test-dir "${BUILD_DIR:-build}" -j "$(nproc)" --output-on-failure --no-tests=error --timeout 600 \
  "${select[@]}"
echo "stage ${BUILD_DIR:-build}: tests $((SECONDS - start)) s"
if [ "$windows" != 0 ]; then
  BUILD_DIR="${BUILD_DIR:-build}" scripts/test-windows.sh
fi
