#!/usr/bin/env bash
# Sets up, builds (plain and with AddressSanitizer + UndefinedBehaviorSanitizer), checks the format
# and clang-tidy's findings, fuzzes what reads outside input, and runs every test, two at a time,
# with a private X server and sound server of its own. A test that fails or is skipped fails it.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup.sh

# Every C++ file laid out as .clang-format says; a file it would change fails the run.
format_check() {
    local files
    files=$(git ls-files '*.cpp' '*.h')
    # shellcheck disable=SC2086 # one name a line, none with spaces
    if ! clang-format --dry-run -Werror $files; then
        echo "test.sh: the files above are not formatted: run clang-format -i on them" >&2
        return 1
    fi
}
format_status=0
format_check || format_status=1

build() { # folder, extra cmake arguments...
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja -DSPINDECK_WERROR=ON "$@" >/dev/null
    cmake --build "$dir"
}
build build -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
build build-asan -DSPINDECK_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug

# clang-tidy's checks (.clang-tidy) over every C++ file the build compiles, two at a time; any
# finding fails the run. The files that need libraries this machine lacks are named, not checked.
tidy_check() {
    local file files=() log status=0
    for file in $(git ls-files '*.cpp'); do
        if grep -qF "\"file\": \"$PWD/$file\"" build/compile_commands.json; then
            files+=("$file")
        else
            echo "test.sh: clang-tidy skips $file: this build does not compile it"
        fi
    done
    log=$(mktemp)
    # It colours its findings whatever the output is; the colours go before the log is read.
    run-clang-tidy -p build -quiet -j 2 "${files[@]}" 2>&1 | sed 's/\x1b\[[0-9;]*m//g' >"$log" ||
        status=1
    if [ $status -ne 0 ] || grep -qE '(warning|error): ' "$log"; then
        grep -E -A3 '^/.*(warning|error): ' "$log" >&2 || tail -n 40 "$log" >&2
        echo "test.sh: clang-tidy found the faults above (.clang-tidy says what it checks)" >&2
        status=1
    else
        echo "test.sh: clang-tidy clean over ${#files[@]} files"
    fi
    rm -f "$log"
    return $status
}
tidy_status=0
tidy_check || tidy_status=1

# shellcheck source=tools/services.sh
source tools/services.sh
services_start

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=$((format_status | tidy_status))
# Each fuzz target under libFuzzer for a third of a minute, after replaying what it found before.
tests/fuzz/run.sh all 60 || status=1

# ctest two tests at a time (the tests lock what they share: tests/CMakeLists.txt). The services
# run, so every test must run: a skipped one fails the run as a failed one does. Cases a test
# skips itself because they do not apply here are listed, so they are seen.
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
run_tests build --timeout 300 || status=1
run_tests build-asan --timeout 600 || status=1
# What listens at the sink, again on PipeWire's PulseAudio server, as Debian's desktops run it.
services_use_sound_server pipewire
run_tests build -L sink --timeout 300 || status=1
run_tests build-asan -L sink --timeout 600 || status=1
echo "test.sh: $([ $status -eq 0 ] && echo passed || echo FAILED) in $((SECONDS / 60)) min"
exit $status
