#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Puts the drawn artwork together the way the windows show it, for a look by eye:
#   preview.sh <artwork folder> <output folder>
# Writes sheet.png (every picture, 4x), player.png and info.png (composites, 3x) and one
# player-<skin>.png per skin.
set -euo pipefail
art=$1
out=$2
mkdir -p "$out"
IM=/usr/bin/convert

# A key with the pixels of its bottom-left colour left out, as the player draws it.
cutout() {
    local h key
    h=$(identify -format '%h' "$1")
    key=$($IM "$1" -format "%[pixel:p{0,$((h - 1))}]" info:)
    $IM "$1" -transparent "$key" "png32:$2"
}

keys=(previous:8+64 play:40+64 pause:64+64 stop:88+64 forward:112+64 eject:160+64
      power:336+8 volume:344+64)
for k in "${keys[@]}"; do cutout "$art/${k%%:*}.bmp" "$out/${k%%:*}-cut.png"; done

player() {
    local args=(-size 372x88 xc:silver "$1" -geometry +0+0 -composite
                "$art/panel.bmp" -geometry +16+18 -composite)
    for k in "${keys[@]}"; do
        args+=("$out/${k%%:*}-cut.png" -geometry "+${k##*:}" -composite)
    done
    $IM "${args[@]}" -crop 372x88+0+0 +repage -font DejaVu-Sans -pointsize 11 -fill black \
        -annotate +24+35 'Track: 3      Time: 4:05' -scale 300% "$2"
}
player "$art/background.bmp" "$out/player.png"
for skin in "$art"/skins/*.bmp; do
    player "$skin" "$out/player-$(basename "$skin" .bmp).png"
done

$IM -size 422x313 xc:silver "$art/info.bmp" -geometry +0+0 -composite \
    "$art/power.bmp" -geometry +386+9 -composite -crop 422x313+0+0 +repage \
    -font DejaVu-Sans-Bold -pointsize 13 -fill black -annotate +38+80 'Velmora CD-Player ver. 1.46b' \
    -font DejaVu-Sans -pointsize 11 -annotate +36+124 'To contact me:' \
    -fill blue -annotate +36+143 'Email: someone@example.org' \
    -annotate +36+161 'Homepage: Orvane' -scale 200% "$out/info.png"

big=()
for f in "$art"/{previous,play,pause,stop,forward,eject,power,volume}.bmp "$art"/icon{16,32,48}.png; do
    name=$(basename "$f")
    $IM "$f" -set label "$name $(identify -format '%wx%h' "$f")" -scale 400% "png32:$out/4x-$name.png"
    big+=("$out/4x-$name.png")
done
/usr/bin/montage -background '#404040' -fill white -font DejaVu-Sans -pointsize 12 \
    "${big[@]}" -geometry '136x136>+10+10' -tile 6x "$out/sheet.png"
