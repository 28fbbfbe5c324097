#!/usr/bin/env bash
# Installs the build into a staging folder and starts the installed launcher for a new user, with
# the program replaced by a stand-in that reports where and how it was started.
set -euo pipefail
build=$1
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

DESTDIR="$stage/root" cmake --install "$build" --prefix /usr >/dev/null
usr="$stage/root/usr"
for file in bin/spindeck libexec/spindeck/spindeck share/spindeck/main.bmp \
    share/applications/spindeck.desktop share/icons/hicolor/{16x16,32x32,48x48,256x256}/apps/spindeck.png; do
    [ -e "$usr/$file" ] || { echo "not installed: $file"; exit 1; }
done
[ "$(ls "$usr/share/spindeck/skins"/*.bmp | wc -l)" -ge 3 ] || { echo "fewer than 3 skins"; exit 1; }
grep -qx 'Name=Velmora cd-player' "$usr/share/applications/spindeck.desktop"

# shellcheck disable=SC2016 # the stand-in expands these when it runs
printf '#!/bin/sh\necho "$PWD|$*"\n' >"$usr/libexec/spindeck/spindeck"
mkdir -p "$stage/home" "$stage/work"
touch "$stage/work/disc.cue"
start() { (cd "$stage/work" && env -u XDG_DATA_HOME HOME="$stage/home" "$usr/bin/spindeck" "$@"); }

folder="$stage/home/.local/share/spindeck"
expect() { [ "$1" = "$2" ] || { echo "expected '$2', got '$1'"; exit 1; }; }
expect "$(start disc.cue)" "$folder|$stage/work/disc.cue"
cmp "$folder/main.bmp" "$usr/share/spindeck/main.bmp"
[ "$(ls "$folder/skins" | wc -l)" -ge 3 ]

# The user's choices survive the next start: nothing of theirs is overwritten or brought back.
echo "chosen skin" >"$folder/main.bmp"
first=$(ls "$folder/skins" | head -n 1)
rm "$folder/skins/$first"
expect "$(start /dev/cdrom)" "$folder|/dev/cdrom"
expect "$(cat "$folder/main.bmp")" "chosen skin"
[ ! -e "$folder/skins/$first" ]
echo "installed launcher ok"
