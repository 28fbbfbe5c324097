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

    local display=99
    while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
        display=$((display + 1))
    done
    Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >"$SERVICES_RUNTIME/xvfb.log" 2>&1 &
    SERVICES_XVFB_PID=$!
    export DISPLAY=":$display"

    export XDG_RUNTIME_DIR="$SERVICES_RUNTIME"
    export PULSE_SERVER="unix:$SERVICES_RUNTIME/pulse/native"
    pulseaudio --daemonize=no -n --exit-idle-time=-1 --disallow-exit \
        --log-target=file:"$SERVICES_RUNTIME/pulse.log" \
        --load="module-null-sink sink_name=cdsink rate=44100 channels=2 format=s16le" \
        --load="module-native-protocol-unix auth-anonymous=1" &
    SERVICES_PULSE_PID=$!

    local deadline=$((SECONDS + 30))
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
