#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The long soak: the tests of tests/soak run far longer than in the ordinary test run, in the
# AddressSanitizer + UndefinedBehaviorSanitizer build. Usage: tests/soak/run.sh [STEPS [CYCLES]]
#   STEPS   random clicks in the transport storm (default 50000)
#   CYCLES  times the sound server is killed and restarted while a disc plays (default 10)
# SOAK_SEED=n repeats a storm; its seed is printed at the start of every run.
set -euo pipefail
cd "$(dirname "$0")/../.."
steps=${1:-50000}
cycles=${2:-10}
build=${SOAK_BUILD:-build-soak-asan}

cmake -S . -B "$build" -G Ninja -DSPINDECK_WERROR=ON -DSPINDECK_SANITIZE=ON \
    -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" --target tst_transportstorm tst_damageddiscs tst_discremoval \
    tst_soundserver

# shellcheck source=tools/services.sh
source tools/services.sh
services_start

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen
soak="$build/tests/soak"
status=0
SOAK_STEPS=$steps "$soak/tst_transportstorm" || status=1
"$soak/tst_damageddiscs" || status=1
"$soak/tst_discremoval" || status=1
SOAK_CYCLES=$cycles tests/soak/privatepulse.sh run "$soak/tst_soundserver" || status=1
exit $status
