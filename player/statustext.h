#pragma once

#include <QString>

#include <cstdint>
#include <functional>

/// The status display's text for one tick.
/// `position`: the device's position in TMSF (frames unused). `trackCount`: the device's track
/// count, asked afresh for each of the three checks. `playing`: the player's Playing field.
/// No usable disc (0 tracks, more than 1000, or fewer than 0): "Please Insert CD". Playing = 1,
/// or past the first three seconds of a minute: the track and the time into it. Otherwise the
/// track count, as the last check read it.
QString statusText(std::uint32_t position, const std::function<int()>& trackCount, int playing);

/// The same for a count that does not change between the checks.
QString statusText(std::uint32_t position, int tracks, int playing);

/// The text the play, forward and stop buttons show until the next tick: "Track: " and the number.
QString trackText(int track);
