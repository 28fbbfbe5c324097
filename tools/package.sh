#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the binary Debian package of this tree, spindeck_<version>_<arch>.deb, and prints its
# path as the last line (the rest goes to standard error):
#
#   tools/package.sh [BUILD-FOLDER]      # build/ by default
#   sudo apt-get install ./build/package/spindeck_*.deb
#
# The package is packed by CPack from the build that tools/run.sh and tools/test.sh already make
# in build/, rather than by debhelper (dh with a debian/ folder), which configures and compiles
# the whole tree again in a folder of its own: on a two-core machine that is the price of a second
# full build in every test run, for the same binaries. The build is RelWithDebInfo, -O2 as Debian
# builds its own packages (with -g, unless tools/test.sh made it), with Debian's hardening flags
# from dpkg-buildflags (SPINDECK_DEBIAN_FLAGS, on in every optimised build:
# cmake/debianflags.cmake), and CPack strips it as it packs. The installation rules
# (dist/CMakeLists.txt, dist/package.cmake) say what goes in; the libraries it depends on, and
# their versions, come from dpkg-shlibdeps.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

tools/setup.sh >&2
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja >&2
if ! grep -qx 'SPINDECK_DEBIAN_FLAGS:BOOL=ON' "$build/CMakeCache.txt"; then
    echo "package.sh: $build is not built with Debian's flags (a Debug or sanitizer build?)" >&2
    exit 1
fi
# Only what the package holds: a package needs none of the tests, and CPack builds nothing itself.
cmake --build "$build" --target package_contents >&2

out="$build/package"
rm -rf "$out"
cpack --config "$build/CPackConfig.cmake" -B "$out" >&2
debs=("$out"/spindeck_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    echo "package.sh: no package made in $out" >&2
    exit 1
fi
readlink -f "${debs[0]}"
