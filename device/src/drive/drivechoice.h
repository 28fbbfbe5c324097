// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

/// What the watch knows of one drive on the computer.
struct DriveSeen
{
    QString node; ///< its device node, e.g. /dev/sr1
    bool audio = false; ///< holds a disc with at least one audio track
    bool operator==(const DriveSeen &) const = default;
};

/// What the device is doing with its drive when something changes.
struct DriveChoice
{
    QString current; ///< the device's drive now; empty before the first choice
    bool named = false; ///< the user named it: it stays the device's drive
    bool busy = false; ///< the device is playing or paused: its disc is not taken away
    QString news; ///< the drive that just appeared or changed media; empty when none did
    /// The user ejected the device's disc: the device stays on its drive, empty, until a disc
    /// goes in somewhere.
    bool held = false;
};

/// Whether drive node `a` comes before `b`: by number where the names differ only in it, so
/// /dev/sr2 comes before /dev/sr10.
bool nodeBefore(const QString &a, const QString &b);

/// The drive the device should play, given the drives present (in node order) and what the
/// device is doing. With no drive named: the drive that just got an audio CD, unless the device
/// is busy; else, held, the device's drive while it is there; else the device's drive while it
/// holds audio; else the first drive that holds audio; else the device's drive (or at start, the
/// first drive). Empty when there is none.
QString chooseDrive(const QList<DriveSeen> &drives, const DriveChoice &now);
