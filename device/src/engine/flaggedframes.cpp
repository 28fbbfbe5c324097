// SPDX-License-Identifier: GPL-3.0-or-later
#include "flaggedframes.h"

#include "cddrive.h"
#include "concealment.h"

#include <algorithm>

// Keeps flagged frames as a queue of runs: new ones join at the back, the front one is offered for
// reading until mended or out of tries, and late ones go from any place.
void FlaggedFrames::note(int frame, QByteArrayView errors)
{
    const int count = int(errors.size() / CdDrive::C2BytesPerFrame);
    for (int at = 0; at < count; ++at) {
        if (!anyFlagged(
                errors.sliced(qsizetype(at) * CdDrive::C2BytesPerFrame, CdDrive::C2BytesPerFrame)))
            continue;
        // Only an untried run grows, so no frame joins with tries already spent: flagged frames
        // 100, 101 and 103 make runs of two and one.
        Run *last = m_runs.empty() ? nullptr : &m_runs.back();
        if (last && last->tries == 0 && last->frame + last->count == frame + at
            && last->count < CdDrive::MaxReadFrames)
            ++last->count;
        else
            m_runs.push_back({frame + at, 1, 0});
    }
}

bool FlaggedFrames::touches(int first, int end) const
{
    return std::any_of(m_runs.cbegin(), m_runs.cend(),
        [first, end](const Run &run) { return run.frame < end && first < run.frame + run.count; });
}

void FlaggedFrames::tried(int frame, bool flagged)
{
    // A run still flagged keeps its place until its third try.
    std::erase_if(m_runs, [frame, flagged](Run &run) {
        return run.frame == frame && (++run.tries >= MaxTries || !flagged);
    });
}

bool FlaggedFrames::dropLate(const std::function<bool(int frame)> &late)
{
    // Judged by its first frame alone, a run goes whole.
    return std::erase_if(m_runs, [&late](const Run &run) { return late(run.frame); }) > 0;
}
