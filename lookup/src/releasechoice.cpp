// SPDX-License-Identifier: GPL-3.0-or-later
#include "releasechoice.h"

#include <QLocale>
#include <QRegularExpression>

namespace {
// Checks the shape only: a year, a year and month, or a full date. Month 13 would pass.
bool isDate(const QString &date)
{
    static const QRegularExpression form(QStringLiteral("^[0-9]{4}(-[0-9]{2}(-[0-9]{2})?)?$"));
    return form.match(date).hasMatch();
}

// The pool must not be empty, since its first entry is the fallback.
qsizetype earliestOfficialOrFirst(const QList<ReleaseFacts> &releases, const QList<qsizetype> &pool)
{
    qsizetype chosen = -1;
    for (const qsizetype i : pool) {
        const ReleaseFacts &release = releases[i];
        // Dates in this shape sort correctly as text, and "1999" comes before "1999-05". On equal
        // dates the release listed first stays chosen.
        if (release.official && isDate(release.date)
            && (chosen < 0 || release.date < releases[chosen].date))
            chosen = i;
    }
    return chosen < 0 ? pool.first() : chosen;
}
} // namespace

// Releases must not be empty. Once any release matches the territory, the others are out of the
// running, even an earlier official one.
qsizetype chooseRelease(const QList<ReleaseFacts> &releases, const QString &territory)
{
    QList<qsizetype> all;
    QList<qsizetype> local;
    for (qsizetype i = 0; i < releases.size(); ++i) {
        all.append(i);
        if (!territory.isEmpty() && releases[i].countries.contains(territory, Qt::CaseInsensitive))
            local.append(i);
    }
    return earliestOfficialOrFirst(releases, local.isEmpty() ? all : local);
}

// An empty result makes chooseRelease() consider every release.
QString userTerritory()
{
    const QLocale locale;
    if (locale.language() == QLocale::C || locale.territory() == QLocale::AnyTerritory)
        return {};
    return QLocale::territoryToCode(locale.territory());
}
