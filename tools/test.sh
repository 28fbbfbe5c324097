#!/usr/bin/env bash
# Sets up, builds (plain and with AddressSanitizer + UndefinedBehaviorSanitizer) and runs every
# test, with a private X server and sound server of its own.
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
build build
build build-asan -DSPINDECK_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug

# shellcheck source=tools/services.sh
source tools/services.sh
services_start

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=$format_status
# The skin loader under libFuzzer for a minute, after replaying what it found before.
tests/fuzz/run.sh 60 || status=1
ctest --test-dir build --output-on-failure --timeout 300 || status=1
ctest --test-dir build-asan --output-on-failure --timeout 600 || status=1
# What listens at the sink, again on PipeWire's PulseAudio server, as Debian's desktops run it.
services_use_sound_server pipewire
ctest --test-dir build -L sink --output-on-failure --timeout 300 || status=1
ctest --test-dir build-asan -L sink --output-on-failure --timeout 600 || status=1
exit $status
