#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the Debian package from this build (tools/package.sh) and checks it as Debian would:
# lintian with no error and no warning, the files a user needs in their places, the libraries it
# needs taken from their shlibs, and its desktop entry and AppStream file valid under one id.
# dist_installed installs and plays the package this leaves in <build>/package.
set -euo pipefail
build=$(readlink -f "$1")
source=$(readlink -f "$(dirname "$0")/../..")

deb=$("$source/tools/package.sh" "$build" | tail -n 1)
[ -f "$deb" ] || { echo "package.sh named no package: '$deb'"; exit 1; }
# Its hardening tags are infos (no FORTIFY, no BIND_NOW) or warnings: any of them fails.
report=$(lintian --fail-on error,warning --display-info --no-tag-display-limit "$deb") ||
    { echo "$report"; exit 1; }
echo "$report"
if grep -q ' hardening-' <<<"$report"; then
    echo "lintian: a packaged program lacks the hardening that Debian's build flags give"
    exit 1
fi

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
dpkg-deb -x "$deb" "$stage"
usr="$stage/usr"
id=org.example.velmora.spindeck
for file in bin/spindeck libexec/spindeck/spindeck libexec/spindeck/spindeck-lookup \
    share/spindeck/main.bmp share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
    share/man/man1/spindeck.1.gz share/doc/spindeck/copyright; do
    [ -e "$usr/$file" ] || { echo "not in the package: /usr/$file"; exit 1; }
done
[ "$(find "$usr/share/spindeck/skins" -name '*.bmp' | wc -l)" -ge 3 ] || { echo "fewer than 3 skins"; exit 1; }
for size in 16 22 24 32 48 64 128 256; do
    [ -e "$usr/share/icons/hicolor/${size}x${size}/apps/$id.png" ] ||
        { echo "not in the package: the ${size} px icon"; exit 1; }
done

# Each program built with Debian's flags (dpkg-buildflags, hardening=+all), checked as devscripts'
# hardening-check does: position-independent, its relocations read-only (RELRO) and bound at start
# (BIND_NOW), with the stack protector and FORTIFY's checked calls. Prints what a program lacks.
hardening_lacks() {
    local dynamic segments symbols
    dynamic=$(readelf -dW "$1")
    segments=$(readelf -lW "$1")
    symbols=$(readelf --dyn-syms -W "$1")
    grep -q 'Flags:.* PIE' <<<"$dynamic" || echo "PIE"
    grep -q 'GNU_RELRO' <<<"$segments" || echo "RELRO"
    grep -Eq 'BIND_NOW|Flags:.* NOW' <<<"$dynamic" || echo "BIND_NOW"
    grep -q ' __stack_chk_fail' <<<"$symbols" || echo "the stack protector"
    grep -Eq ' __[a-z0-9_]+_chk(@| |$)' <<<"$symbols" || echo "FORTIFY"
}
for program in spindeck spindeck-lookup; do
    lacks=$(hardening_lacks "$usr/libexec/spindeck/$program")
    [ -z "$lacks" ] || { echo "$program is built without: ${lacks//$'\n'/, }"; exit 1; }
done

# Versions as the libraries' shlibs give them: never written by hand, so never stale.
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libqt6dbus6 libcdio19 libdiscid0 libc6; do
    grep -Eq "(^|, )$library \(>= [^)]+\)" <<<"$depends" ||
        { echo "Depends lacks $library from its shlibs: $depends"; exit 1; }
done

desktop-file-validate "$usr/share/applications/$id.desktop"
appstreamcli validate --no-net "$usr/share/metainfo/$id.metainfo.xml"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" \
    "$usr/share/metainfo/$id.metainfo.xml" || { echo "the AppStream file names another entry"; exit 1; }
grep -qx "Icon=$id" "$usr/share/applications/$id.desktop" ||
    { echo "the desktop entry names another icon"; exit 1; }
echo "package ok: $deb"
