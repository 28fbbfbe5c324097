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
