#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a staging folder and starts the installed launcher for a new user, with
# the program replaced by a stand-in that reports where and how it was started.
set -euo pipefail
build=$1
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

DESTDIR="$stage/root" cmake --install "$build" --prefix /usr >/dev/null
usr="$stage/root/usr"
id=org.example.velmora.spindeck
metainfo=share/metainfo/$id.metainfo.xml
for file in bin/spindeck libexec/spindeck/spindeck libexec/spindeck/spindeck-lookup \
    share/spindeck/main.bmp \
    share/applications/$id.desktop "$metainfo" share/man/man1/spindeck.1.gz; do
    [ -e "$usr/$file" ] || { echo "not installed: $file"; exit 1; }
done
for size in 16 22 24 32 48 64 128 256 512; do
    icon="$usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
    [ -e "$icon" ] || { echo "not installed: the ${size} px icon"; exit 1; }
    [ "$(/usr/bin/identify -format '%wx%h' "$icon")" = "${size}x${size}" ] ||
        { echo "the ${size} px icon has another size"; exit 1; }
done
svg="$usr/share/icons/hicolor/scalable/apps/$id.svg"
[ -e "$svg" ] || { echo "not installed: the scalable icon"; exit 1; }
grep -q '<svg xmlns="http://www.w3.org/2000/svg"' "$svg" || { echo "the scalable icon is no SVG"; exit 1; }
[ "$(ls "$usr/share/spindeck/skins"/*.bmp | wc -l)" -ge 3 ] || { echo "fewer than 3 skins"; exit 1; }
desktop="$usr/share/applications/$id.desktop"
grep -qx 'Name=Velmora cd-player' "$desktop"
# Offered for an audio CD and a CUE sheet, and handed its address.
grep -qx 'MimeType=x-content/audio-cdda;application/x-cue;' "$desktop"
grep -qx 'Exec=spindeck %u' "$desktop"
desktop-file-validate "$desktop"
appstreamcli validate --no-net "$usr/$metainfo"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$usr/$metainfo"
grep -qx "Icon=$id" "$desktop"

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
# The desktop's addresses reach the player as they are.
expect "$(start cdda://sr0)" "$folder|cdda://sr0"
expect "$(start 'file:///media/a%20b.cue')" "$folder|file:///media/a%20b.cue"
# Asking for help prepares nothing in the user's home.
rm -rf "${stage:?}/home"
mkdir "$stage/home"
expect "$(start --help)" "$stage/work|--help"
[ ! -e "$folder" ]
[ ! -e "$folder/skins/$first" ]
echo "installed launcher ok"
