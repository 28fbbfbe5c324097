#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A sound server of a test's own, which the test may kill and start again without touching the
# server the rest of the run shares. It listens on one fixed socket, so clients find it again after
# a restart; each start gets a fresh runtime folder, since a server killed hard leaves its own
# behind.
#
#   privatepulse.sh run COMMAND...   start a server, run COMMAND against it, stop the server
#   privatepulse.sh start            (inside run) start the server again
#   privatepulse.sh kill             (inside run) kill the server with SIGKILL, as a crash would
set -euo pipefail

start() {
    local runtime
    runtime=$(mktemp -d "$SOAK_PULSE_DIR/run.XXXXXX")
    # The server's own folder, not the clients': they reach it through PULSE_SERVER.
    XDG_RUNTIME_DIR="$runtime" HOME="$runtime" setsid env -u DBUS_SESSION_BUS_ADDRESS pulseaudio --daemonize=no -n \
        --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
        --log-target=file:"$runtime/pulse.log" \
        --load="module-null-sink sink_name=cdsink rate=44100 channels=2 format=s16le" \
        --load="module-native-protocol-unix auth-anonymous=1 socket=$SOAK_PULSE_DIR/native" \
        </dev/null >/dev/null 2>&1 &
    echo $! >"$SOAK_PULSE_DIR/pid"
    disown  # its end by SIGKILL is intended; the shell need not report it
    local deadline=$((SECONDS + 30))
    until pactl info >/dev/null 2>&1; do
        if [ $SECONDS -ge $deadline ] || ! kill -0 "$(cat "$SOAK_PULSE_DIR/pid")" 2>/dev/null; then
            echo "privatepulse: the sound server did not start" >&2
            cat "$runtime/pulse.log" >&2 || true
            return 1
        fi
        sleep 0.05
    done
    pactl set-default-sink cdsink >/dev/null
}

kill_server() {
    local pid
    pid=$(cat "$SOAK_PULSE_DIR/pid")
    kill -KILL "$pid" 2>/dev/null || true
    while kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
}

case "${1:-}" in
run)
    shift
    SOAK_PULSE_DIR=$(mktemp -d)
    chmod 700 "$SOAK_PULSE_DIR"
    export SOAK_PULSE_DIR
    export SOAK_PULSE_SCRIPT
    SOAK_PULSE_SCRIPT=$(realpath "$0")
    export PULSE_SERVER="unix:$SOAK_PULSE_DIR/native"
    export XDG_RUNTIME_DIR="$SOAK_PULSE_DIR"
    trap 'kill_server; rm -rf "$SOAK_PULSE_DIR"' EXIT
    start
    status=0
    "$@" || status=$?
    exit $status
    ;;
start) start ;;
kill) kill_server ;;
*)
    echo "usage: privatepulse.sh run COMMAND... | start | kill" >&2
    exit 2
    ;;
esac
