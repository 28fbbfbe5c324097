#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up, builds (plain and with AddressSanitizer + UndefinedBehaviorSanitizer), checks the format
# and clang-tidy's findings, fuzzes what reads outside input, and runs every test with a private X
# server and sound server of its own. A test that fails or is skipped fails it.
#
# Most of a run is waiting: sink tests play in real time, soak tests and idle windows sleep. So
# the waiting and the computing overlap. Once a build is done, its tests run in the background as
# a stream with services of its own (tools/services.sh): the two builds' streams have their own
# display, bus and sinks, so the locks that keep tests apart (tests/CMakeLists.txt) hold within
# each stream and the streams share nothing but the CPU. Meanwhile the next build, the fuzzers
# and clang-tidy use the CPU the tests leave, niced below the tests, so that a test waiting on
# real time is never kept from the CPU by them.
#
# Each phase logs its wall and CPU seconds ("test.sh: phase NAME: ..."); the CPU is that of the
# processes the phase ran (and has waited for), so CPU far below wall is a phase that waited: on
# real time, or on a CPU that others held.
set -euo pipefail
# shellcheck disable=SC2317 # the functions run through phase, background and the EXIT trap
cd "$(dirname "$0")/.."

logs=$PWD/build/test-logs
mkdir -p "$logs"

# Sets cpu_seconds to the CPU the processes this shell has waited for used. (Not through $(...):
# that would be a subshell of its own, which has waited for nothing.)
children_cpu() {
    local stat
    read -r -a stat </proc/$BASHPID/stat
    # Fields 16 and 17: cutime and cstime (the comm field, 2, holds no space: it is bash).
    cpu_seconds=$(((stat[15] + stat[16]) / $(getconf CLK_TCK)))
}

# phase NAME COMMAND...: runs COMMAND and logs how long it took and the CPU it used.
phase() {
    local name=$1 start=$SECONDS cpu rc=0
    shift
    children_cpu
    cpu=$cpu_seconds
    "$@" || rc=$?
    children_cpu
    echo "test.sh: phase $name: $((SECONDS - start)) s wall, $((cpu_seconds - cpu)) s CPU$(
        [ $rc -eq 0 ] || echo ", FAILED")"
    return $rc
}

# background NAME NICENESS COMMAND...: runs COMMAND as a phase in the background, at NICENESS,
# its output to $logs/NAME.log; finish NAME waits for it and shows the log.
declare -A background_pids=()
background() {
    local name=$1 niceness=$2
    shift 2
    (
        renice -n "$niceness" -p $BASHPID >/dev/null
        phase "$name" "$@"
    ) >"$logs/$name.log" 2>&1 &
    background_pids[$name]=$!
    echo "test.sh: $name started in the background (log: $logs/$name.log)"
}
finish() {
    local rc=0
    wait "${background_pids[$1]}" || rc=$?
    unset "background_pids[$1]"
    echo "test.sh: ---- $1 ----"
    cat "$logs/$1.log"
    return $rc
}
# An interrupted run leaves nothing of its own running: what a background phase started goes with
# it, and a stream stops its services as it ends (tools/services.sh).
stop_background() {
    local pid
    for pid in "${background_pids[@]}"; do
        pkill -TERM -P "$pid" 2>/dev/null || true
        kill "$pid" 2>/dev/null || true
    done
}
trap stop_background EXIT

phase setup tools/setup.sh

# Every C++ file laid out as .clang-format says; a file it would change fails the run.
format_check() {
    local files
    files=$(git ls-files '*.cpp' '*.h')
    # shellcheck disable=SC2086 # one name a line, none with spaces
    if ! clang-format --dry-run -Werror $files; then
        echo "test.sh: the files above are not formatted: run clang-format -i on them" >&2
        return 1
    fi
    local unlicensed
    # shellcheck disable=SC2086
    unlicensed=$(grep -L '^// SPDX-License-Identifier: GPL-3.0-or-later$' $files || true)
    if [ -n "$unlicensed" ]; then
        echo "test.sh: these files do not name their licence in an SPDX line:" $unlicensed >&2
        return 1
    fi
}
status=0
phase format format_check || status=1

build() { # folder, extra cmake arguments...
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja -DSPINDECK_WERROR=ON "$@" >/dev/null && cmake --build "$dir"
}

# clang-tidy's checks (.clang-tidy) over every C++ file the build compiles, three at a time; any
# finding fails the run. The files that need libraries this machine lacks are named, not checked.
tidy_check() {
    local file files=() database log status=0
    for file in $(git ls-files '*.cpp'); do
        if grep -qF "\"file\": \"$PWD/$file\"" build/compile_commands.json; then
            files+=("$file")
        else
            echo "test.sh: clang-tidy skips $file: this build does not compile it"
        fi
    done
    # Without the build's precompiled header: clang cannot read GCC's, and each file is then
    # checked to include what it uses.
    database=$(mktemp -d)
    sed -E 's# -Winvalid-pch -include [^ ]*/cmake_pch\.hxx##' build/compile_commands.json \
        >"$database/compile_commands.json"
    log=$(mktemp)
    # It colours its findings whatever the output is; the colours go before the log is read.
    # Three at a time on two cores: it runs at the lowest priority beside tests that mostly wait on
    # real time, and two left a third of the CPU idle (1,316 s of wall for 1,304 s of CPU).
    run-clang-tidy -p "$database" -quiet -j 3 "${files[@]}" 2>&1 |
        sed 's/\x1b\[[0-9;]*m//g' >"$log" || status=1
    if [ $status -ne 0 ] || grep -qE '(warning|error): ' "$log"; then
        grep -E -A3 '^/.*(warning|error): ' "$log" >&2 || tail -n 40 "$log" >&2
        echo "test.sh: clang-tidy found the faults above (.clang-tidy says what it checks)" >&2
        status=1
    else
        echo "test.sh: clang-tidy clean over ${#files[@]} files"
    fi
    rm -rf "$log" "$database"
    return $status
}

# The services run, so every test must run: a skipped one fails the run as a failed one does.
# Cases a test skips itself because they do not apply here are listed, so they are seen.
run_tests() { # build folder, ctest arguments...
    local dir=$1 log rc=0
    shift
    log=$(mktemp)
    ctest --test-dir "$dir" -j2 --output-on-failure "$@" 2>&1 | tee "$log" || rc=1
    if grep -q '^The following tests did not run:' "$log"; then
        echo "test.sh: tests above did not run in $dir on $SERVICES_SOUND_SERVER" >&2
        rc=1
    fi
    grep -h '^SKIP   :' "$dir/Testing/Temporary/LastTest.log" |
        sed "s/^SKIP   : /test.sh: a case skipped on $SERVICES_SOUND_SERVER: /" | sort -u || true
    rm -f "$log"
    return $rc
}

# One build's tests, in services of their own: everything on PulseAudio, two at a time, then
# what listens at the sink again on PipeWire's PulseAudio server, as Debian's desktops run it.
test_stream() { # build folder, timeout
    local dir=$1 timeout=$2 rc=0
    # shellcheck source=tools/services.sh
    source tools/services.sh
    services_start || return 1
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
    export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    phase "$dir on pulseaudio" run_tests "$dir" --timeout "$timeout" || rc=1
    services_use_sound_server pipewire || return 1
    phase "$dir on pipewire" run_tests "$dir" -L sink --timeout "$timeout" || rc=1
    return $rc
}

# The sanitizer build first, with the whole CPU: its tests take longest, so they start first.
# Its reports need only file and line (-g1), a tenth less to compile than full debug information.
phase "build asan" build build-asan -DSPINDECK_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG=-g1 || exit 1
background tests-asan 0 test_stream build-asan 600

# The sanitizer tests wait on real time; the CPU they leave goes to the plain build, niced so
# that it never keeps a test from the CPU.
(
    renice -n 10 -p $BASHPID >/dev/null
    # Optimised as shipped, but without debug information: it is a quarter of each compile, and
    # the run is bound by CPU. A test that crashes is read in the sanitizer build's report.
    phase "build plain" build build -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG"
) || exit 1
background tests-plain 0 test_stream build 300
# Each fuzz target under libFuzzer for 20 s, after replaying what it found
# before. Niced like a build: it spends a minute of CPU, but runs by the clock.
background fuzz 10 tests/fuzz/run.sh all 80
# clang-tidy last in line for the CPU: it has the most to do and nothing waits for it.
background clang-tidy 19 tidy_check

# Checks that need the builds go here, as phases of their own; the tests run meanwhile.

for name in fuzz clang-tidy tests-plain tests-asan; do
    finish "$name" || status=1
done
echo "test.sh: $([ $status -eq 0 ] && echo passed || echo FAILED) in $((SECONDS / 60)) min" \
    "($SECONDS s)"
exit $status
