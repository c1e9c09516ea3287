# Sourced by the display runs: gives this run an X server of its own (Xvfb, 1280 x 1024 like the
# test command's) when Xvfb is installed, so its window keeps the keyboard and the pointer while
# other tests run beside it, and ctest need not run it alone. Before sourcing: work (the run's
# folder). Sets DISPLAY; own_display_stop ends the server (call it from the run's EXIT trap).
# Without Xvfb the display the run was given is kept.
own_display_pid=
own_display_stop() { [ -n "$own_display_pid" ] && kill "$own_display_pid" 2>/dev/null || true; }
if command -v Xvfb >/dev/null; then
    # -displayfd: the server picks a free display and writes its number once it takes clients, so
    # runs started together never race for one.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    own_display_pid=$!
    for _ in $(seq 1 100); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    [ -s "$work/display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
    DISPLAY=":$(head -n 1 "$work/display")"
    export DISPLAY
fi
