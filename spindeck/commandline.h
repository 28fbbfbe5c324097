// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

/// Answers `--help` (`-h`) and `--version` from the bare arguments, before anything looks for a
/// display or a bus, so both work over ssh, in a package's build and in a shell without X:
/// prints the answer to standard output and returns the exit status. Any other command line is
/// the player's: nullopt.
std::optional<int> answerInformationOptions(int argc, const char *const *argv);
