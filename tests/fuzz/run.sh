#!/usr/bin/env bash
# Builds the skin-loader fuzzer with clang and runs it for SECONDS (default 60), seeded with the
# BMP Suite files the skin tests use. Every input that once crashed it, kept in regressions/, is
# replayed first. A new crash, hang or runaway allocation is copied into regressions/ (commit it:
# tests/pictures replays that folder in every ctest run) and fails the run.
set -euo pipefail
seconds=${1:-60}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build"
fuzzer=$build/fuzz_picturefile

export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Each limit turns a fault into a finding: a hang, or memory beyond the loader's own bound.
limits=(-timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024)

mapfile -t regressions < <(find "$here/regressions" -type f ! -name '*.md' | sort)
if [ ${#regressions[@]} -gt 0 ]; then
    echo "fuzz: replaying ${#regressions[@]} regression files"
    "$fuzzer" "${limits[@]}" "${regressions[@]}"
fi

corpus=$build/corpus
artifacts=$build/artifacts
mkdir -p "$corpus" "$artifacts"
rm -f "$artifacts"/*
seeds=$root/tests/pictures/bmpsuite
status=0
"$fuzzer" "${limits[@]}" -max_total_time="$seconds" -max_len=65536 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$corpus" "$seeds/g" "$seeds/q" "$seeds/b" \
    2>"$build/fuzz.log" || status=$?
grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)|INFO: seed corpus|DONE' \
    "$build/fuzz.log" || true
echo "fuzz: corpus now holds $(find "$corpus" -type f | wc -l) files"

found=$(find "$artifacts" -type f | wc -l)
if [ "$status" -ne 0 ] || [ "$found" -gt 0 ]; then
    tail -n 60 "$build/fuzz.log" >&2
    cp "$artifacts"/* "$here/regressions/" 2>/dev/null || true
    echo "fuzz: FAILED (exit $status); $found finding(s) copied to tests/fuzz/regressions/" >&2
    exit 1
fi
echo "fuzz: no findings in ${seconds}s"
