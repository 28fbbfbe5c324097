// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "toc.h"

#include <QStringList>

#include <optional>

/// A table of contents as the lookup program takes it on its command line: the lead-out frame,
/// then each track as NUMBER:START (frames), with `:data` after a data track's start.
QStringList tocArguments(const Toc &toc);

/// The table of contents such arguments describe; std::nullopt for anything else (no tracks,
/// numbers that are not plain decimal numbers, more than 99 tracks).
std::optional<Toc> tocFromArguments(const QStringList &arguments);

/// What the player wants of the lookup program for a disc.
enum class LookupWanted {
    Everything, ///< the titles (kept, or from the server), their cover, the AccurateRip entry
    AccurateRipOnly, ///< the AccurateRip entry alone: the disc has titles, of its own or kept
};

/// What the lookup program is told on its command line: the disc, and what is wanted of it.
struct LookupRequest
{
    Toc toc;
    LookupWanted wanted = LookupWanted::Everything;
};

/// The option that asks the lookup program for the AccurateRip entry alone.
inline constexpr char AccurateRipOnlyOption[] = "--only=accuraterip";

/// The lookup program's arguments for `request`: AccurateRipOnlyOption first when only the
/// AccurateRip entry is wanted, then tocArguments().
QStringList lookupArguments(const LookupRequest &request);

/// The request such arguments describe; std::nullopt for anything else (tocFromArguments()),
/// another option, or the option anywhere but first or more than once.
std::optional<LookupRequest> lookupFromArguments(const QStringList &arguments);
