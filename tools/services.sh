# Sourced by the scripts that run the program or its tests without a desktop: starts a private
# X server and a private PulseAudio server with a null sink "cdsink", and stops both on exit.
# Nothing of the user's own session is touched: both live in a fresh runtime folder.

services_stop() {
    [ -n "${SERVICES_PULSE_PID:-}" ] && kill "$SERVICES_PULSE_PID" 2>/dev/null || true
    [ -n "${SERVICES_XVFB_PID:-}" ] && kill "$SERVICES_XVFB_PID" 2>/dev/null || true
    [ -n "${SERVICES_RUNTIME:-}" ] && rm -rf "$SERVICES_RUNTIME"
    return 0
}

services_start() {
    SERVICES_RUNTIME=$(mktemp -d)
    chmod 700 "$SERVICES_RUNTIME"
    trap services_stop EXIT

    # Xvfb picks a free display itself and tells us which, so parallel runs never collide.
    # -noreset: otherwise the server restarts whenever its last client leaves, and refuses
    # the next one meanwhile.
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset \
        3>"$SERVICES_RUNTIME/display" >"$SERVICES_RUNTIME/xvfb.log" 2>&1 &
    SERVICES_XVFB_PID=$!
    local deadline=$((SECONDS + 30))
    until [ -s "$SERVICES_RUNTIME/display" ]; do
        if [ $SECONDS -ge $deadline ] || ! kill -0 "$SERVICES_XVFB_PID" 2>/dev/null; then
            echo "services: the X server did not start" >&2
            cat "$SERVICES_RUNTIME/xvfb.log" >&2 || true
            return 1
        fi
        sleep 0.05
    done
    export DISPLAY=":$(tr -d '[:space:]' <"$SERVICES_RUNTIME/display")"

    export XDG_RUNTIME_DIR="$SERVICES_RUNTIME"
    export PULSE_SERVER="unix:$SERVICES_RUNTIME/pulse/native"
    pulseaudio --daemonize=no -n --exit-idle-time=-1 --disallow-exit \
        --log-target=file:"$SERVICES_RUNTIME/pulse.log" \
        --load="module-null-sink sink_name=cdsink rate=44100 channels=2 format=s16le" \
        --load="module-native-protocol-unix auth-anonymous=1" &
    SERVICES_PULSE_PID=$!

    deadline=$((SECONDS + 30))
    until pactl info >/dev/null 2>&1 && xdpyinfo >/dev/null 2>&1; do
        if [ $SECONDS -ge $deadline ]; then
            echo "services: the X server or the sound server did not start" >&2
            cat "$SERVICES_RUNTIME"/*.log >&2 || true
            return 1
        fi
        sleep 0.1
    done
    pactl set-default-sink cdsink >/dev/null
}
