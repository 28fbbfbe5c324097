# SPDX-License-Identifier: GPL-3.0-or-later
# The binary Debian package, made by CPack from this build's installation (tools/package.sh).
# CPack packs the build that exists instead of compiling the tree a second time, as a debhelper
# build would; the installation rules above say what goes in.

set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR TXZ)
set(CPACK_PACKAGE_NAME spindeck)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "Velmora <velmora@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "skinnable player for audio CDs")
# The extended description as the control file shows it: lines within 80 columns.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "A small CD player with the look of a hi-fi deck: previous, play, pause,\n"
    "stop, next and eject keys, a power key, a loudspeaker key that opens the\n"
    "desktop's volume control, and a one-line display of the track and the\n"
    "time. Right-click it to choose a skin.\n"
    "\n"
    "It plays the disc in a CD drive, or a disc image (CUE/BIN, TOC or NRG),\n"
    "read digitally and played through the desktop's sound server. The\n"
    "desktop's media keys and media controls reach it, and discs without\n"
    "CD-Text get their titles from MusicBrainz.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.example.org/velmora/")
# The libraries and their versions come from the binaries' shlibs (dpkg-shlibdeps). Two needs
# are invisible there and are named without a version: libpulse is opened at the first play
# rather than linked, and a Qt program cannot open a window without the platform plugins.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libpulse0, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pulseaudio | pipewire-pulse")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
