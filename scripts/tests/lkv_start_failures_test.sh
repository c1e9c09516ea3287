#!/bin/sh
# Start-up failures without a display: each ends with exit 1 and its sentence on standard error
# and in the log, though no message box can open.
#   lkv_start_failures_test.sh <lkv> <client folder> <work folder>
set -u
lkv=$1
client=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
# The log lies beside the settings file the runs are given.
log="$work/game.log"
faults=0

# expect <what> <sentence> <command...>: exit 1, the sentence on standard error and in the log.
expect() {
    what=$1
    sentence=$2
    shift 2
    status=0
    env -u DISPLAY -u WAYLAND_DISPLAY "$@" "$lkv" --settings "$work/s.cfg" $args \
        >"$work/out" 2>"$work/err" || status=$?
    if [ "$status" -ne 1 ]; then
        echo "$what: exit $status, not 1"; faults=$((faults + 1))
    fi
    if ! grep -qF "$sentence" "$work/err"; then
        echo "$what: \"$sentence\" is not on standard error:"; cat "$work/err"; faults=$((faults + 1))
    fi
    if ! grep -qF "$sentence" "$log"; then
        echo "$what: \"$sentence\" is not in the log"; faults=$((faults + 1))
    fi
}

# No display: there is nowhere to open the window, and a box cannot show it.
args="--data $client"
expect "no display" "There is no display to open the game's window on." env
# The client folder named on the command line holds nothing.
args="--data $work/nowhere"
expect "no client folder" "The Stonewatch client folder was not found." env
# No OpenGL driver at all, even off-screen.
args="--data $client --shot $work/never.png"
expect "no OpenGL" "OpenGL ES could not start on this graphics card." env LIBGL_DRIVERS_PATH=/nonexistent

[ "$faults" -eq 0 ] || exit 1
echo "lkv_start_failures_test: every failure said why"
