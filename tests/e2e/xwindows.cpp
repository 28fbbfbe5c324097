// SPDX-License-Identifier: GPL-3.0-or-later
#include "xwindows.h"

#include <QProcess>

// Runs xdotool once per question and waits for its answer; the window lookups build on that,
// narrowing a title search by size and then taking the first match.
bool xdotool(const QStringList &arguments, QByteArray *output)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    // Also false when xdotool cannot be started, so a missing program fails here too.
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return false;
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

QStringList visibleWindows(const QString &title, const QByteArray &size)
{
    QByteArray windows;
    // The name is a regular expression; the anchors keep out longer titles.
    if (!xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                     QStringLiteral("--name"), QLatin1Char('^') + title + QLatin1Char('$')},
            &windows))
        return {};
    QStringList found;
    // A window gone since the search fails its geometry query and is left out.
    for (const QByteArray &id : windows.split('\n')) {
        QByteArray geometry;
        if (!id.isEmpty()
            && xdotool({QStringLiteral("getwindowgeometry"), QString::fromLatin1(id)}, &geometry)
            && (size.isEmpty() || geometry.contains(size)))
            found << QString::fromLatin1(id);
    }
    return found;
}

QString visibleWindow(const QString &title, const QByteArray &size)
{
    // With no match, value(0) gives an empty string.
    return visibleWindows(title, size).value(0);
}

QString playerWindow()
{
    return visibleWindow(QStringLiteral("Velmora cd-player"), "372x88");
}
