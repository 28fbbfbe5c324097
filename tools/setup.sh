#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Spindeck need, when missing.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config clang-format clang libclang-rt-14-dev
    qt6-base-dev
    libcdio-dev libdiscid-dev libpulse-dev
    pulseaudio pulseaudio-utils pipewire pipewire-bin pipewire-pulse wireplumber xvfb xauth x11-utils xdotool imagemagick fonts-dejavu-core
    dbus dbus-bin playerctl desktop-file-utils appstream
    umockdev libumockdev-dev libudev-dev clang-tidy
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
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
