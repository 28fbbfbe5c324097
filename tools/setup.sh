#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages that building, running and testing Spindeck need, when missing.
#
# SPINDECK_THROWAWAY_MACHINE=1 (which .ci/run sets) says that the machine is discarded after this
# run, so the install may be made unsafe against a crash or power cut in exchange for speed: dpkg
# writes without syncing each file to disk, and man-db does not rebuild its index of manual pages
# after the install. On a machine that is kept, a crash halfway would leave packages broken and an
# index that man -k needs stale, so without it the install is Debian's ordinary one.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config clang-format clang libclang-rt-14-dev
    qt6-base-dev
    libcdio-dev libdiscid-dev libpulse-dev libjpeg62-turbo-dev
    pulseaudio pulseaudio-utils pipewire pipewire-bin pipewire-pulse wireplumber xvfb xauth x11-utils xdotool imagemagick fonts-dejavu-core
    dbus dbus-bin playerctl desktop-file-utils appstream
    at-spi2-core python3-pyatspi gir1.2-atspi-2.0 qt6-gtk-platformtheme
    umockdev libumockdev-dev libudev-dev clang-tidy
    weston qt6-wayland qt6-svg-dev
    dpkg-dev file lintian
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
options=()
if [ "${SPINDECK_THROWAWAY_MACHINE:-}" = 1 ]; then
    options=(-o Dpkg::Options::=--force-unsafe-io)
    # man-db's trigger reads every manual page the install brought; nobody reads them here. The
    # answer in debconf keeps it off if man-db itself comes with this install.
    echo 'man-db man-db/auto-update boolean false' | "${sudo[@]}" debconf-set-selections
    "${sudo[@]}" rm -f /var/lib/man-db/auto-update
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${options[@]}" "${missing[@]}"
