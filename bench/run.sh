#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Measures the player as users feel it, side by side with its peers in the same run: mpv playing
# the same disc image, and a minimal Qt window with a 10 ms timer. Builds a Release binary into
# its own folder, makes a tone disc, starts a private X server and sound server, runs every
# measurement several times (peers interleaved, round after round, so a busy moment of the
# machine falls on both), and prints one table of medians. It measures; it does not judge: the
# exit status is 0 whatever the figures are.
#
# The drive's rows play the same disc from a CD drive emulated with umockdev (bench_drive): CPU
# from the drive against the image, idle on the drive with a disc and empty, the gaps heard
# while the drive stalls 3 s every 20 s, and beside mpv on the same drive: the silence a 30-frame
# scratch costs when each failed read takes 0.25 s and 1 s, the frames read per frame of a clean
# disc, the first sound after Play (mpv's after its start: it plays as it starts), and, in one
# round only (a peer may crawl for minutes), how late the third track is heard when the second
# fails every read at 2 s a read; how long the player lives on after a Quit inside a read the
# drive fails after 8 s; the largest step between samples about the scratch against the music's
# own, and the error heard where a tenth of 30 frames' samples come back wrong, flagged in the
# drive's C2 error pointers (in dB of the music there, beside what muting them would leave).
#
# The title lookup is on, pointed at a stand-in for the server on 127.0.0.1: the disc measured has
# its titles in the cache (looked up once before the rounds), and a second disc, never seen, is
# looked up in each round to measure the player's memory while the lookup program runs beside it.
#
#   bench/run.sh            BENCH_RUNS=3 rounds of BENCH_SECONDS=20 s CPU windows (~17 minutes)
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD:-$root/build-bench}
runs=${BENCH_RUNS:-3}
seconds=${BENCH_SECONDS:-20}
quick_runs=${BENCH_QUICK_RUNS:-9}

# ---- set-up ---------------------------------------------------------------------------------
"$root/tools/setup.sh" || exit 1
extra=()
for package in mpv libx11-dev libxtst-dev linux-perf; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        extra+=("$package")
done
if [ ${#extra[@]} -gt 0 ]; then
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "Installing: ${extra[*]}"
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends \
        "${extra[@]}" || exit 1
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null || exit 1
cmake --build "$build" --target spindeck mkdisc bench_sound bench_position bench_minimalwindow \
    bench_startup bench_drive || exit 1

work=$(mktemp -d)
"$build/tools/mkdisc/mkdisc" "$work/tones.cue" tone:400:60 tone:500:60 tone:630:60 || exit 1
"$build/tools/mkdisc/mkdisc" "$work/short.cue" tone:400:3 tone:500:3 tone:630:3 tone:800:3 || exit 1
"$build/tools/mkdisc/mkdisc" "$work/unseen.cue" tone:440:50 tone:550:70 tone:660:40 || exit 1
"$build/tools/mkdisc/mkdisc" "$work/long.cue" tone:400:120 || exit 1
"$build/tools/mkdisc/mkdisc" "$work/scratch.cue" tone:400:20 || exit 1
"$build/tools/mkdisc/mkdisc" "$work/damage.cue" chord:220+330+440+554+660+880:20 || exit 1
"$build/tools/mkdisc/mkdisc" "$work/failtrack.cue" tone:400:10 tone:500:10 tone:630:10 || exit 1

# shellcheck source=../tools/services.sh
source "$root/tools/services.sh"
services_start || exit 1
# An X server without -noreset starts over whenever its last client leaves, and refuses the
# connections that arrive meanwhile: one idle client held for the whole run keeps it up while
# the programs measured come and go.
xev -root -event property >/dev/null 2>&1 &
keeper=$!
cleanup() {
    [ -n "${running:-}" ] && kill "$running" 2>/dev/null
    kill "$keeper" 2>/dev/null
    kill "$lookup_server" 2>/dev/null
    rm -rf "$work"
    services_stop
}
trap cleanup EXIT

# The stand-in for the lookup's server: every disc it is asked about is one release of three
# titled tracks. Loopback only; it prints its port.
python3 -u - >"$work/server.port" 2>"$work/server.log" <<'PYTHON' &
import http.server, json, re
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        match = re.match(r"/ws/2/discid/([A-Za-z0-9._-]{28})[?]", self.path)
        if not match:
            self.send_error(404)
            return
        tracks = [{"position": n, "title": "Bench %d" % n, "length": 60000} for n in (1, 2, 3)]
        body = json.dumps({"releases": [{"title": "Bench Album",
            "artist-credit": [{"name": "Bench Band", "joinphrase": ""}],
            "media": [{"discs": [{"id": match.group(1)}], "track-count": 3,
                       "tracks": tracks}]}]}).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *arguments):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1])
server.serve_forever()
PYTHON
lookup_server=$!
for _ in $(seq 100); do [ -s "$work/server.port" ] && break; sleep 0.05; done
# AccurateRip on the same stand-in, which has no entry (404): the player sums every track it plays
# all the same, for an entry that may still come. A second set of settings turns AccurateRip off,
# for the CPU that checking costs.
mkdir -p "$XDG_CONFIG_HOME/spindeck" "$work/config-off/spindeck"
printf '[lookup]\nenabled=true\nserver=http://127.0.0.1:%s\naccuraterip=http://127.0.0.1:%s\ncoverart=\n' \
    "$(cat "$work/server.port")" "$(cat "$work/server.port")" >"$XDG_CONFIG_HOME/spindeck/spindeck.conf"
sed 's/^accuraterip=.*/accuraterip=/' "$XDG_CONFIG_HOME/spindeck/spindeck.conf" \
    >"$work/config-off/spindeck/spindeck.conf"

app="$build/app"
player=("$app/spindeck")
minimal=("$build/bench/bench_minimalwindow")
# The player on a drive that bench_drive emulates (umockdev): it must run under the preload.
drive=(umockdev-wrapper "$build/bench/bench_drive")
mpv=(mpv --no-video --no-config --really-quiet --ao=pulse --cdrom-device="$work/tones.cue" cdda://)
hz=$(getconf CLK_TCK)
# The player window's place on the screen, and its buttons' middles in screen pixels.
wx=219 wy=179
play_at="$((wx + 40 + 13)) $((wy + 64 + 12))"
stop_at="$((wx + 88 + 14)) $((wy + 64 + 11))"
forward_at="$((wx + 112 + 16)) $((wy + 64 + 11))"
power_at="$((wx + 336 + 15)) $((wy + 8 + 9))"

# ---- helpers --------------------------------------------------------------------------------
log() { echo "bench: $*" >&2; }

# Starts a program in the player's folder (it reads main.bmp from there); sets $running. Its
# messages go to launch.log, shown at the end when a start failed.
launch() {
    (cd "$app" && exec "$@" >>"$work/launch.log" 2>&1) &
    running=$!
}

finish() {
    [ -n "${running:-}" ] || return 0
    kill "$running" 2>/dev/null
    wait "$running" 2>/dev/null
    running=
}

# Waits until the running program has a window on the screen; false when it ends first.
wait_window() {
    local deadline=$((SECONDS + 30))
    until xdotool search --onlyvisible --pid "$running" >/dev/null 2>&1; do
        if [ $SECONDS -ge $deadline ] || ! kill -0 "$running" 2>/dev/null; then
            log "no window from: $*"
            failures=$((failures + 1))
            return 1
        fi
        sleep 0.05
    done
}

# Starts a windowed program and waits for its window, trying twice: on this shared machine the
# X connection now and then fails at start, which says nothing of the program.
launch_window() {
    local try
    for try in 1 2; do
        launch "$@"
        wait_window "$@" && return 0
        finish
    done
    return 1
}
failures=0

# utime + stime of a process, in clock ticks (field 2, the name, may hold spaces).
cpu_ticks() { sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }

# CPU seconds the running program spends per minute, over a window of $seconds. perf's
# task-clock counts every nanosecond on a CPU; /proc's utime and stime are sampled at the 100 Hz
# tick, which misjudges a program that wakes briefly a hundred times a second. The fallback
# when perf cannot count is /proc.
cpu_per_minute() {
    local ms before after
    ms=$(perf stat -x, -e task-clock -p "$running" -- sleep "$seconds" 2>&1 >/dev/null |
        awk -F, '$3 == "task-clock" { print $1 }')
    case "$ms" in
    '' | *[!0-9.]*) ;;
    *)
        awk -v ms="$ms" -v s="$seconds" 'BEGIN { printf "%.3f\n", ms / 1000 * 60 / s }'
        return 0
        ;;
    esac
    before=$(cpu_ticks "$running") || return 1
    sleep "$seconds"
    after=$(cpu_ticks "$running") || return 1
    awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.3f\n", t / hz * 60 / s }'
}

# Peak resident memory of the running program, in MB.
peak_rss() { awk '/^VmHWM/ { printf "%.1f\n", $2 / 1024 }' "/proc/$running/status"; }

click() { xdotool mousemove $1 $2 click 1; }

median() {
    sort -g | awk '{ v[NR] = $1 } END {
        if (NR == 0) { print "n/a"; exit }
        if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Appends a figure to a named list of samples.
keep() { [ -n "$2" ] && [ "$2" != none ] && echo "$2" >>"$work/$1"; }
figure() { [ -s "$work/$1" ] && median <"$work/$1" || echo n/a; }

# The cache entries the player's lookup has written under $1.
cached_entries() { find "$1/spindeck" -name '*.json' -type f 2>/dev/null | wc -l; }

# The measured disc's titles, looked up once by the player itself and kept in the cache.
if launch_window "${player[@]}" "$work/tones.cue"; then
    deadline=$((SECONDS + 20))
    until [ "$(cached_entries "$XDG_CACHE_HOME")" -gt 0 ] || [ $SECONDS -ge $deadline ]; do
        sleep 0.1
    done
fi
finish
[ "$(cached_entries "$XDG_CACHE_HOME")" -gt 0 ] || log "the measured disc's titles were not looked up"

# ---- CPU and memory: rounds of player playing, mpv, player idle, no disc, minimal window -------
for round in $(seq "$runs"); do
    # A disc never seen, in a cache of its own: the player starts the lookup program for it.
    fresh="$work/cache-$round"
    if XDG_CACHE_HOME="$fresh" launch_window "${player[@]}" "$work/unseen.cue"; then
        click $play_at
        deadline=$((SECONDS + 20))
        until [ "$(cached_entries "$fresh")" -gt 0 ] || [ $SECONDS -ge $deadline ]; do
            sleep 0.1
        done
        if [ "$(cached_entries "$fresh")" -gt 0 ]; then
            sleep 2
            keep lookup_rss "$(peak_rss)"
        else
            log "round $round: the unseen disc was not looked up"
        fi
    fi
    finish

    log "round $round of $runs: CPU and memory ($seconds s windows)"

    if launch_window "${player[@]}" "$work/tones.cue"; then
        click $play_at
        sleep 2
        keep play_cpu "$(cpu_per_minute)"
        keep play_rss "$(peak_rss)"
    fi
    finish

    if XDG_CONFIG_HOME="$work/config-off" launch_window "${player[@]}" "$work/tones.cue"; then
        click $play_at
        sleep 2
        keep play_unchecked_cpu "$(cpu_per_minute)"
    fi
    finish

    launch "${mpv[@]}"
    sleep 2
    keep mpv_cpu "$(cpu_per_minute)"
    keep mpv_rss "$(peak_rss)"
    finish

    if launch_window "${player[@]}" "$work/tones.cue"; then
        sleep 1
        keep idle_cpu "$(cpu_per_minute)"
    fi
    finish

    if launch_window "${player[@]}" "$work/no-disc-here.cue"; then
        sleep 1
        keep nodisc_cpu "$(cpu_per_minute)"
    fi
    finish

    if launch_window "${minimal[@]}"; then
        sleep 1
        keep minimal_cpu "$(cpu_per_minute)"
        keep minimal_rss "$(peak_rss)"
    fi
    finish

    # On the emulated drive: playing from it and from the same image, then idle on it with the
    # disc and empty. Two figures a line, or nothing when a start failed.
    read -r a b < <("${drive[@]}" cpu "$seconds" $play_at "${player[@]}" "$work/tones.cue")
    keep drive_play_cpu "${a:-}"
    keep image_play_cpu "${b:-}"
    read -r a b c < <("${drive[@]}" idle "$seconds" "${player[@]}" "$work/tones.cue")
    keep drive_idle_cpu "${a:-}"
    keep drive_empty_cpu "${b:-}"
    keep preload_idle_cpu "${c:-}"
done

# ---- gaps on a drive that stalls 3 s every 20 s ------------------------------------------------
log "gaps on a stalling drive, 65 s"
read -r _ drive_gaps _ drive_gap_ms _ drive_stalls < <("${drive[@]}" gaps 65 $play_at \
    "${player[@]}" "$work/long.cue")

# ---- a scratched disc and a clean one on the drive, beside mpv --------------------------------
# Each run plays the 20 s disc to its end: figures "first_ms F silence_ms S read_ratio R
# before_play B".
log "a scratch on the drive, beside mpv, $runs times"
mpv_drive=(mpv --no-video --no-config --really-quiet --ao=pulse --cdrom-device=%dev cdda://)
scratch_run() {
    local who=$1 fails=$2 name=$3
    shift 3
    local out
    out=$(cd "$app" && "${drive[@]}" scratch "$fails" "$@" 2>>"$work/launch.log") || return 0
    read -r _ first _ silence _ ratio _ before _ edge _ music _ error _ _ _ mute <<<"$out"
    keep "${who}_${name}_first" "$first"
    keep "${who}_${name}_silence" "$silence"
    keep "${who}_${name}_ratio" "$ratio"
    keep "${who}_${name}_before" "$before"
    keep "${who}_${name}_edge" "$edge"
    keep "${who}_${name}_music_step" "$music"
    keep "${who}_${name}_error" "${error:-}"
    keep "${who}_${name}_mute" "${mute:-}"
}
for round in $(seq "$runs"); do
    for case in clean:-1 quarter:250 second:1000; do
        scratch_run ours "${case#*:}" "${case%%:*}" $play_at "$work/scratch.cue" \
            "${player[@]}" %dev
        scratch_run mpv "${case#*:}" "${case%%:*}" - - "$work/scratch.cue" "${mpv_drive[@]}"
    done
    scratch_run ours damage damage $play_at "$work/damage.cue" "${player[@]}" %dev
    scratch_run mpv damage damage - - "$work/damage.cue" "${mpv_drive[@]}"
done

# The second track failing every read at 2 s a read: "third_ms T due_ms D late_ms L read_ratio R".
log "a failing track on the drive, beside mpv, once"
failtrack_run() {
    local who=$1 out
    shift
    out=$(cd "$app" && "${drive[@]}" failtrack 2000 630 "$@" 2>>"$work/launch.log") || return 0
    read -r _ _ _ _ _ late _ _ <<<"$out"
    keep "${who}_failtrack_late" "$late"
}
failtrack_run ours $play_at "$work/failtrack.cue" "${player[@]}" %dev
failtrack_run mpv - - "$work/failtrack.cue" "${mpv_drive[@]}"

# ---- Quit inside a read the drive fails after 8 s, and a start 0.5 s after it -------------------
log "quit inside a failing read, $runs times"
for round in $(seq "$runs"); do
    out=$(cd "$app" && "${drive[@]}" quit 8000 $play_at $power_at "${player[@]}" \
        "$work/scratch.cue" 2>>"$work/launch.log") || continue
    read -r _ gone _ window <<<"$out"
    keep quit_gone "$gone"
    keep quit_window "$window"
done

# ---- start-up: exec to the window mapped and painted ---------------------------------------
log "start-up, $quick_runs times each"
for round in $(seq "$quick_runs"); do
    keep start_player "$(cd "$app" && "$build/bench/bench_startup" $wx $wy 372 88 -- \
        "${player[@]}" "$work/tones.cue" | awk '{ print $2 }')"
    keep start_minimal "$(cd "$app" && "$build/bench/bench_startup" $wx $wy 372 88 -- \
        "${minimal[@]}" | awk '{ print $2 }')"
done

# ---- click to sound, and forward to the next track's tone ----------------------------------
log "click to sound and next-track latency, $quick_runs times each"
if launch_window "${player[@]}" "$work/tones.cue"; then
    for round in $(seq "$quick_runs"); do
        keep click_sound "$("$build/bench/bench_sound" sound $play_at)"
        sleep 1
        keep next_track "$("$build/bench/bench_sound" tone 500 $forward_at)"
        click $stop_at
        sleep 0.5
    done
fi
finish

# ---- position accuracy ----------------------------------------------------------------------
# On PulseAudio, then on PipeWire's PulseAudio server, as Debian's desktops run it.
for server in pulseaudio pipewire; do
    log "position accuracy on $server, $runs times"
    services_use_sound_server "$server" || continue
    for round in $(seq "$runs"); do
        error=$("$build/bench/bench_position" "$work/short.cue" 400 500 630 800 2>>"$work/position.log")
        keep "position_$server" "$(awk -v e="$error" 'BEGIN { if (e == "none") print "none"; else printf "%.1f\n", (e < 0 ? -e : e) }')"
    done
done
sed 's/^/bench: position: /' "$work/position.log" >&2

# ---- the table ------------------------------------------------------------------------------
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "n/a" || b == "n/a" || b == 0) print "-"; else printf "%.2f\n", a / b }'; }
row() { printf "| %-38s | %9s | %-22s | %6s | %-30s |\n" "$@"; }

echo
echo "Medians of $runs rounds ($seconds s CPU windows) and of $quick_runs start-ups and clicks;"
echo "$(nproc) cores, $(date -u +%Y-%m-%d), load average $(cut -d' ' -f1-3 /proc/loadavg)."
if [ "$failures" -gt 0 ]; then
    echo "$failures program start(s) failed and were retried or skipped; their messages:"
    sort -u "$work/launch.log" | head -5
fi
echo
row "figure" "ours" "peer's" "ratio" "goal"
row "---" "---" "---" "---" "---"
p=$(figure play_cpu) m=$(figure mpv_cpu) i=$(figure idle_cpu)
row "CPU s per minute, playing" "$p" "$m (mpv)" "$(ratio "$p" "$m")" "<= 0.6 x mpv"
above=$(awk -v p="$p" -v i="$i" 'BEGIN { if (p == "n/a" || i == "n/a") print "n/a"; else printf "%.3f\n", p - i }')
u=$(figure play_unchecked_cpu)
row "CPU s per minute, playing, AccurateRip" "$p" "$u (AccurateRip off)" "$(ratio "$p" "$u")" "<= 1.05 x off"
row "CPU s per minute, playing above idle" "$above" "$m (mpv)" "$(ratio "$above" "$m")" "<= 0.25 x mpv"
n=$(figure nodisc_cpu) w=$(figure minimal_cpu)
row "CPU s per minute, idle with a disc" "$i" "$w (minimal window)" "$(ratio "$i" "$w")" "<= 0.6 s (1 %), <= minimal"
row "CPU s per minute, idle without a disc" "$n" "$w (minimal window)" "$(ratio "$n" "$w")" "<= 0.6 s (1 %), <= minimal"
r=$(figure play_rss) mr=$(figure minimal_rss) vr=$(figure mpv_rss)
row "peak RSS MB, playing" "$r" "$mr (minimal window)" "$(ratio "$r" "$mr")" "<= 1.15 x minimal"
row "peak RSS MB, playing" "$r" "$vr (mpv)" "$(ratio "$r" "$vr")" "< mpv"
lr=$(figure lookup_rss)
row "peak RSS MB, playing a disc looked up" "$lr" "$r (disc known)" "$(ratio "$lr" "$r")" "unchanged by the lookup"
dp=$(figure drive_play_cpu) ip=$(figure image_play_cpu)
row "CPU s per minute, playing from a drive" "$dp" "$ip (image, preloaded)" "$(ratio "$dp" "$ip")" "close to the image"
di=$(figure drive_idle_cpu) de=$(figure drive_empty_cpu) pi=$(figure preload_idle_cpu)
row "CPU s per minute, idle on a drive" "$di" "$w (minimal window)" "$(ratio "$di" "$w")" "<= minimal"
row "CPU s per minute, idle on a drive" "$di" "$pi (image, preloaded)" "$(ratio "$di" "$pi")" "<= the image"
row "CPU s per minute, idle, empty drive" "$de" "$w (minimal window)" "$(ratio "$de" "$w")" "<= minimal"
row "gaps, drive stalling 3 s every 20 s" "${drive_gaps:-n/a}" "${drive_gap_ms:-n/a} ms in ${drive_stalls:-n/a} stalls" "-" "0"
for case in quarter:0.25 second:1; do
    o=$(figure "ours_${case%%:*}_silence") v=$(figure "mpv_${case%%:*}_silence")
    goal=$([ "${case%%:*}" = quarter ] && echo "<= 800" || echo "<= 1200")
    row "silence ms, 30-frame scratch, ${case#*:} s fails" "$o" "$v (mpv)" "$(ratio "$o" "$v")" "$goal"
done
o=$(figure ours_quarter_edge) v=$(figure ours_quarter_music_step)
row "largest step, failed read's edges" "$o" "$v (music's own)" "$(ratio "$o" "$v")" "<= 2 x music's"
o=$(figure ours_damage_error) v=$(figure mpv_damage_error)
row "error dB at C2-flagged damage" "$o" "$v (mpv)" "-" "<= -25"
row "error dB at C2-flagged damage" "$o" "$(figure ours_damage_mute) (muting them)" "-" "<= -25"
o=$(figure ours_clean_ratio) v=$(figure mpv_clean_ratio)
row "frames read per disc frame, clean disc" "$o" "$v (mpv)" "$(ratio "$o" "$v")" "<= 1.15"
o=$(figure ours_clean_first) v=$(figure mpv_clean_first)
row "first sound ms after Play, drive" "$o" "$v (mpv, from start)" "$(ratio "$o" "$v")" "-"
row "READ CD before Play" "$(figure ours_clean_before)" "-" "-" "0"
o=$(figure ours_failtrack_late) v=$(figure mpv_failtrack_late)
row "3rd track late ms, 2nd fails 2 s a read" "$o" "$v (mpv; -1: never)" "$(ratio "$o" "$v")" "<= 300"
row "s until gone, Quit in an 8 s failing read" "$(figure quit_gone)" "-" "-" "<= 1"
row "window of a start 0.5 s after that Quit" "$(figure quit_window)" "-" "-" "1"
s=$(figure start_player) sm=$(figure start_minimal)
row "start-up ms (exec to painted window)" "$s" "$sm (minimal window)" "$(ratio "$s" "$sm")" "<= 1.0 x minimal"
row "click to sound ms" "$(figure click_sound)" "-" "-" "<= 30"
row "next-track latency ms" "$(figure next_track)" "-" "-" "<= 60"
row "position error ms, PulseAudio" "$(figure position_pulseaudio)" "-" "-" "<= 30"
row "position error ms, PipeWire" "$(figure position_pipewire)" "-" "-" "<= 30"
exit 0
