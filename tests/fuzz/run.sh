#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzz targets with clang and fuzzes one of them, or each in turn, for SECONDS in all
# (default 60; "all" shares them out):
#
#   tests/fuzz/run.sh [picturefile|cuesheet|discidresponse|accurateripanswer|all] [SECONDS]
#
# picturefile reads skin files (seeded with the BMP Suite files the skin tests use), cuesheet the
# CUE sheets a user points the player at, discidresponse MusicBrainz's answers (both seeded with
# what the tests' fixtures make: mkdisc's sheets, the stand-in server's answers), and
# accurateripanswer AccurateRip's entries (seeded with the stand-in's dBAR answers). Every input
# that once failed a target, kept in regressions/<target>/, is replayed first. A new crash, hang or
# runaway allocation is copied there (commit it: every ctest run replays that folder) and fails
# the run.
set -euo pipefail
targets=(picturefile cuesheet discidresponse accurateripanswer)
target=${1:-all}
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}

if [ "$target" = all ]; then
    status=0
    for one in "${targets[@]}"; do
        "$0" "$one" $((seconds / ${#targets[@]})) || status=1
    done
    exit $status
fi
case " ${targets[*]} " in
*" $target "*) ;;
*)
    echo "fuzz: no target $target (${targets[*]} or all)" >&2
    exit 2
    ;;
esac

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target "fuzz_$target" fuzz_seeds >/dev/null
fuzzer=$build/fuzz_$target

export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Each limit turns a fault into a finding: a hang, or memory beyond the reader's own bound.
limits=(-timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024)

regressions=$here/regressions/$target
mkdir -p "$regressions"
mapfile -t found_before < <(find "$regressions" -type f ! -name '*.md' | sort)
if [ ${#found_before[@]} -gt 0 ]; then
    echo "fuzz $target: replaying ${#found_before[@]} regression files"
    "$fuzzer" "${limits[@]}" "${found_before[@]}"
fi

case $target in
picturefile)
    seeds=("$root/tests/pictures/bmpsuite/g" "$root/tests/pictures/bmpsuite/q"
        "$root/tests/pictures/bmpsuite/b")
    options=(-max_len=65536)
    ;;
cuesheet)
    seeds=("$build/seeds/cuesheet")
    options=(-max_len=8192 -dict="$here/cuesheet.dict")
    ;;
discidresponse)
    seeds=("$build/seeds/discidresponse")
    options=(-max_len=65536 -dict="$here/discidresponse.dict")
    ;;
accurateripanswer)
    seeds=("$build/seeds/accurateripanswer")
    options=(-max_len=65536)
    ;;
esac

corpus=$build/corpus/$target
artifacts=$build/artifacts/$target
log=$build/fuzz-$target.log
mkdir -p "$corpus" "$artifacts"
rm -f "$artifacts"/*
status=0
"$fuzzer" "${limits[@]}" "${options[@]}" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$corpus" "${seeds[@]}" 2>"$log" || status=$?
grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)|INFO: seed corpus|DONE' "$log" ||
    true
echo "fuzz $target: corpus now holds $(find "$corpus" -type f | wc -l) files"

found=$(find "$artifacts" -type f | wc -l)
if [ "$status" -ne 0 ] || [ "$found" -gt 0 ]; then
    tail -n 60 "$log" >&2
    cp "$artifacts"/* "$regressions/" 2>/dev/null || true
    echo "fuzz $target: FAILED (exit $status); $found finding(s) copied to" \
        "tests/fuzz/regressions/$target/" >&2
    exit 1
fi
echo "fuzz $target: no findings in ${seconds}s"
