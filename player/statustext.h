// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "disctitles.h"

#include <QLatin1StringView>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>

/// Room for any status text: the longest, track and time with three-digit numbers, is 33
/// characters.
using StatusBuffer = std::array<char, 48>;

/// The status display's text for one tick, written into `buffer` without allocating (the timer
/// asks for it a hundred times a second); the view points into `buffer`.
/// `position`: the device's position in TMSF (frames unused). `trackCount`: the device's track
/// count, asked afresh for each of the three checks. `playing`: the player's Playing field.
/// No usable disc (0 tracks, more than 1000, or fewer than 0): "Please Insert CD". Playing = 1,
/// or past the first three seconds of a minute: the track and the time into it. Otherwise the
/// track count, as the last check read it.
QLatin1StringView statusText(std::uint32_t position, const std::function<int()> &trackCount,
    int playing, StatusBuffer &buffer);

/// The same as a string.
QString statusText(std::uint32_t position, const std::function<int()> &trackCount, int playing);

/// The same for a count that does not change between the checks.
QString statusText(std::uint32_t position, int tracks, int playing);

/// The status display's tooltip, from the titles the disc carries or were found for it: the
/// track `trackNumber` as "3. Title - Performer", below the disc's title and performer while the
/// disc is not playing, and under them the track's `accurateRip` line (accurateRipText(); empty
/// until the track has been played whole). Empty when there are neither titles nor that line:
/// the display needs no tooltip then.
/// The titles are cleaned (cleanTitleText()) and each line cut for display (shownText()); a text
/// the toolkit would take for markup comes escaped as rich text, so it shows as written.
QString titleToolTip(
    const DiscTitles &titles, int trackNumber, bool playing, const QString &accurateRip);

/// The text the play, forward and stop buttons show until the next tick: "Track: " and the number.
QString trackText(int track);
