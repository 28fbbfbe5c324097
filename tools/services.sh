# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the scripts that run the program or its tests without a desktop: starts a private
# X server, a private session bus (for the player's media controls) with the accessibility bus
# beside it (for screen readers), and a private sound server with a null sink "cdsink", and stops
# them on exit. Nothing of the user's own session is touched: they live in a fresh runtime folder.
# Once they run, a test that finds one of them missing fails instead of skipping
# (SPINDECK_REQUIRE_SERVICES, tests/support/testservices.h).
#
#   services_start                  X, the bus and PulseAudio
#   services_use_sound_server NAME  replaces the sound server: pulseaudio or pipewire

services_stop_sound_server() {
    local pid
    for pid in ${SERVICES_SOUND_PIDS:-}; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in ${SERVICES_SOUND_PIDS:-}; do
        while kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
        # Reaped here, so that the CPU it used is not counted to whatever this shell runs next.
        wait "$pid" 2>/dev/null || true
    done
    SERVICES_SOUND_PIDS=
}

services_stop() {
    services_stop_sound_server
    if [ -n "${SERVICES_A11Y_PID:-}" ]; then
        # Ends the accessibility bus it started, and its registry with it.
        kill "$SERVICES_A11Y_PID" 2>/dev/null || true
        wait "$SERVICES_A11Y_PID" 2>/dev/null || true
    fi
    [ -n "${SERVICES_DBUS_PID:-}" ] && kill "$SERVICES_DBUS_PID" 2>/dev/null || true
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
    # The program's settings and caches live here too. The title lookup is off unless a test
    # points it at a stub server of its own: no test reaches the internet.
    export XDG_CONFIG_HOME="$SERVICES_RUNTIME/config" XDG_CACHE_HOME="$SERVICES_RUNTIME/cache"
    mkdir -p "$XDG_CONFIG_HOME/spindeck" "$XDG_CACHE_HOME"
    printf '[lookup]\nenabled=false\n' >"$XDG_CONFIG_HOME/spindeck/spindeck.conf"
    # A session bus of our own: the player claims its name there, and a second player would
    # otherwise hand its disc to one of the user's.
    dbus-daemon --session --address="unix:path=$SERVICES_RUNTIME/bus" --nofork --nopidfile \
        --print-address=4 4>"$SERVICES_RUNTIME/bus-address" >"$SERVICES_RUNTIME/dbus.log" 2>&1 &
    SERVICES_DBUS_PID=$!
    deadline=$((SECONDS + 30))
    until [ -s "$SERVICES_RUNTIME/bus-address" ]; do
        if [ $SECONDS -ge $deadline ] || ! kill -0 "$SERVICES_DBUS_PID" 2>/dev/null; then
            echo "services: the session bus did not start" >&2
            cat "$SERVICES_RUNTIME/dbus.log" >&2 || true
            return 1
        fi
        sleep 0.05
    done
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$SERVICES_RUNTIME/bus"
    # Screen readers meet programs on a bus of their own, which this launcher hands out. Ours, so
    # that it ends with the rest; the bus itself starts only when a program first asks for it.
    local launcher=/usr/libexec/at-spi-bus-launcher
    if [ -x "$launcher" ]; then
        "$launcher" >"$SERVICES_RUNTIME/a11y.log" 2>&1 &
        SERVICES_A11Y_PID=$!
    fi

    export PULSE_SERVER="unix:$SERVICES_RUNTIME/pulse/native"
    services_use_sound_server pulseaudio
    until xdpyinfo >/dev/null 2>&1; do
        if [ $SECONDS -ge $deadline ]; then
            echo "services: the X server does not answer" >&2
            return 1
        fi
        sleep 0.1
    done
    export SPINDECK_REQUIRE_SERVICES=1
}

services_use_sound_server() {
    services_stop_sound_server
    rm -rf "$SERVICES_RUNTIME/pulse" "$SERVICES_RUNTIME/pipewire-0" "$SERVICES_RUNTIME/home"
    # The servers keep what they remember (a stream's volume) under HOME: ours, not the user's.
    mkdir -p "$SERVICES_RUNTIME/home"
    case $1 in
    pulseaudio)
        HOME="$SERVICES_RUNTIME/home" pulseaudio --daemonize=no -n --exit-idle-time=-1 \
            --disallow-exit --log-target=file:"$SERVICES_RUNTIME/pulse.log" \
            --load="module-null-sink sink_name=cdsink rate=44100 channels=2 format=s16le" \
            --load="module-native-protocol-unix auth-anonymous=1" \
            --load="module-stream-restore" &
        SERVICES_SOUND_PIDS=$!
        ;;
    pipewire)
        # PipeWire with its PulseAudio server, as Debian's desktops run it; WirePlumber needs the
        # session bus started above.
        local program
        for program in pipewire wireplumber pipewire-pulse; do
            HOME="$SERVICES_RUNTIME/home" "$program" >"$SERVICES_RUNTIME/$program.log" 2>&1 &
            SERVICES_SOUND_PIDS="$SERVICES_SOUND_PIDS $!"
            if [ "$program" = pipewire ]; then sleep 0.3; fi
        done
        ;;
    *)
        echo "services: no sound server $1" >&2
        return 1
        ;;
    esac
    local deadline=$((SECONDS + 30))
    until pactl info >/dev/null 2>&1; do
        if [ $SECONDS -ge $deadline ]; then
            echo "services: the sound server $1 did not start" >&2
            cat "$SERVICES_RUNTIME"/*.log >&2 || true
            return 1
        fi
        sleep 0.1
    done
    if [ "$1" = pipewire ]; then
        pactl load-module module-null-sink sink_name=cdsink rate=44100 channels=2 >/dev/null
        until pactl list short sinks | grep -q cdsink; do sleep 0.1; done
    fi
    pactl set-default-sink cdsink >/dev/null
    SERVICES_SOUND_SERVER=$1
    export SERVICES_SOUND_SERVER
}
