// SPDX-License-Identifier: GPL-3.0-or-later
#include "drivechoice.h"

#include <algorithm>

namespace {

/// The name split where its trailing number starts: ("/dev/sr", 10).
std::pair<QStringView, qint64> splitNumber(const QString &node)
{
    qsizetype digits = node.size();
    while (digits > 0 && node.at(digits - 1).isDigit())
        --digits;
    const QStringView number = QStringView(node).mid(digits);
    // Too many digits to be a drive number: compared as text.
    if (number.isEmpty() || number.size() > 9)
        return {QStringView(node), -1};
    return {QStringView(node).left(digits), number.toLongLong()};
}

bool holdsAudio(const QList<DriveSeen> &drives, const QString &node)
{
    return std::any_of(drives.cbegin(), drives.cend(),
        [&node](const DriveSeen &drive) { return drive.node == node && drive.audio; });
}

} // namespace

bool nodeBefore(const QString &a, const QString &b)
{
    const auto [stemA, numberA] = splitNumber(a);
    const auto [stemB, numberB] = splitNumber(b);
    if (stemA != stemB || numberA < 0 || numberB < 0)
        return a < b;
    return numberA < numberB;
}

QString chooseDrive(const QList<DriveSeen> &drives, const DriveChoice &now)
{
    if (now.named)
        return now.current;
    // A disc that just went in (or a drive just plugged in with one) is what the user wants to
    // hear, unless the device is in the middle of another disc.
    if (!now.current.isEmpty() && !now.news.isEmpty() && now.news != now.current && !now.busy
        && holdsAudio(drives, now.news))
        return now.news;
    const bool currentThere = std::any_of(drives.cbegin(), drives.cend(),
        [&now](const DriveSeen &drive) { return drive.node == now.current; });
    if (holdsAudio(drives, now.current) || (now.held && currentThere))
        return now.current;
    QList<DriveSeen> ordered = drives;
    std::sort(ordered.begin(), ordered.end(),
        [](const DriveSeen &a, const DriveSeen &b) { return nodeBefore(a.node, b.node); });
    for (const DriveSeen &drive : std::as_const(ordered)) {
        if (drive.audio)
            return drive.node;
    }
    if (now.current.isEmpty() && !ordered.isEmpty())
        return ordered.constFirst().node;
    return now.current;
}
