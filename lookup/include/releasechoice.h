// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

/// What the choice among the releases that hold a disc looks at.
struct ReleaseFacts
{
    QStringList countries; ///< ISO 3166-1 codes of where it came out
    QString date; ///< when it first came out, YYYY[-MM[-DD]]; anything else counts as unknown
    bool official = false;
};

/// Which of `releases` (not empty) to take for a user in `territory` (an ISO 3166-1 code, empty
/// when unknown): among those that came out in the territory if any, else among all, the
/// earliest official release with a date, else the first. Dates of different precision compare
/// by their start ("2001" before "2001-05").
qsizetype chooseRelease(const QList<ReleaseFacts> &releases, const QString &territory);

/// The territory of the user's locale (QLocale()), as an ISO 3166-1 code: "FR" for fr_FR; empty
/// for a locale that names none (C, POSIX).
QString userTerritory();
