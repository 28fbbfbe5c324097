// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

#include <optional>

// What the lookup program says on its output, a line each, as soon as it has it: the disc's
// titles entry (titlesEntry()) first, then a word for each thing it has kept in the caches since,
// where the player reads it. A slow or silent server for one thing holds up none of the others.

/// What the lookup program keeps for the player beside the titles.
enum class LookupKept {
    AccurateRip, ///< the disc's AccurateRip entry, or the word that the server has none
    Cover, ///< the release's cover
};

/// The line (without its line break) that says `what` is kept now:
/// `{"version":1,"kept":"accuraterip"}` or `{"version":1,"kept":"cover"}`.
QByteArray keptLine(LookupKept what);
/// What a line says is kept; nothing for any other line.
std::optional<LookupKept> keptFromLine(const QByteArray &line);
