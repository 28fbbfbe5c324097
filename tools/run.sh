#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up, builds and starts the player: on the computer's CD drive, or on the demo disc when
# the computer has none.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build

disc=()
if ! compgen -G "/dev/sr[0-9]*" >/dev/null && [ ! -e /dev/cdrom ]; then
    echo "No CD drive here: playing the demo disc."
    disc=("$PWD/build/discs/demo.cue")
fi
# The program folder holds main.bmp, the skin in use, and skins/ to choose from.
cd build/app
exec ./spindeck "${disc[@]}"
