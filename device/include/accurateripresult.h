// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

/// What AccurateRip says of one track the player has played whole.
struct AccurateRipResult
{
    enum class Verdict {
        None, ///< nothing to say: the track has not been played whole
        Verified, ///< a response's checksum matched at `offset`
        NoMatch, ///< the disc is known, but nothing matched (or frames could not be read)
        NotInDatabase, ///< the disc has no entry
        /// samples of the track were concealed or muted: what was heard is not the disc's, and
        /// whatever its checksums say, it is never verified
        Concealed,
    };
    Verdict verdict = Verdict::None;
    int confidence = 0; ///< the highest confidence among the responses that matched
    int offset = 0; ///< the effective offset in samples: drive and pressing together
    qint64 concealed = 0; ///< Concealed: the samples (stereo) concealed or muted

    bool operator==(const AccurateRipResult &) const = default;
};

/// The one line shown for the track in the log, the tooltip and the track's metadata:
/// `AccurateRip: verified, confidence N, offset +K` (the offset always signed),
/// `AccurateRip: no match`, `AccurateRip: disc not in AccurateRip`,
/// `AccurateRip: not verified, N samples concealed`, or empty for None.
QString accurateRipText(const AccurateRipResult &result);
