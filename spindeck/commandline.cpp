// SPDX-License-Identifier: GPL-3.0-or-later
#include "commandline.h"

#include <cstdio>
#include <string_view>

namespace {
// Printed as it stands with fputs, not as a printf format, so a percent sign added here needs no
// escaping.
constexpr char Usage[]
    = "usage: spindeck [DRIVE-OR-IMAGE]\n"
      "\n"
      "Plays an audio CD on a skinnable player face.\n"
      "\n"
      "DRIVE-OR-IMAGE is a CD drive (/dev/sr0, cdda://sr0), a disc image\n"
      "(CUE/BIN, TOC or NRG) or a file:// address of one. Without it the player\n"
      "plays the drive that holds an audio CD. A player already running is\n"
      "handed the disc and brought to the front.\n"
      "\n"
      "  -h, --help     show this and exit\n"
      "  --version      show the version and exit\n"
      "\n"
      "Keys: Z previous, X play, C pause, V stop, B next.\n"
      "Settings: $XDG_CONFIG_HOME/spindeck/spindeck.conf. See spindeck(1).\n";
} // namespace

// Looks at the first argument alone: "--help x" prints the usage and returns 0, while "x --help"
// gives nullopt and main goes on to count the arguments.
std::optional<int> answerInformationOptions(int argc, const char *const *argv)
{
    // With no argument argv[1] is null, which a string_view must not be built from.
    if (argc < 2)
        return std::nullopt;
    const std::string_view option = argv[1];
    if (option == "--help" || option == "-h") {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (option == "--version") {
        std::printf("spindeck %s\n", SPINDECK_VERSION);
        return 0;
    }
    // Unknown options also end here, left for Application and main to judge.
    return std::nullopt;
}
