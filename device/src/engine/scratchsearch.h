// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

/// Where the bad frames of a stretch lie whose read failed: a scratch, narrowed down from its
/// start towards the first bad frame and then from its end back towards the last one, by reads
/// twice as long each time until one fails, and then by halves of that one. A stretch is taken to
/// hold one run of bad frames, as a scratch does; what lies between two runs is given up with them.
/// A read that fails once and then works costs nothing: the search then finds no bad frame at all.
///
/// Each probe is one read of at most MaxProbeFrames frames. The search ends with the bad run
/// [badFirst(), badEnd()) (empty when every frame was read after all), or early, when the caller
/// has no time for more and gives up a side (giveUpStart()): the frames still in doubt there
/// count as bad.
class ScratchSearch
{
public:
    static constexpr int MaxProbeFrames = 25;

    struct Probe
    {
        int frame = 0;
        int count = 0; ///< 0: the search is over
    };

    /// A search over frames [first, end), whose read failed.
    ScratchSearch(int first, int end);

    int first() const { return m_first; }
    int end() const { return m_end; }
    /// Widens the stretch to `end` (a read right after it failed too): only before the first
    /// probe.
    void extendTo(int end);
    bool started() const { return m_started; }

    /// The frames to read next.
    Probe next() const;
    /// What the read of next() did: `read` when its frames came.
    void probed(bool read);
    /// Counts the frames in doubt before the first bad frame as bad, and goes on to the end of
    /// the run: what is read first is heard first, and the end may still have time.
    void giveUpStart();
    bool done() const { return next().count == 0; }

    /// The bad run found; meaningful once done(). Empty when nothing was bad.
    int badFirst() const { return m_badFirst; }
    int badEnd() const { return m_badEnd; }

private:
    void startFound();

    int m_first;
    int m_end;
    bool m_started = false;
    bool m_startKnown = false; ///< the first bad frame is found
    bool m_galloping = true; ///< no read from this side failed yet
    int m_step = 1; ///< while galloping: frames the next read asks
    // While looking for the first bad frame: it lies in [m_low, m_high], m_high == m_end for
    // none. Then for the run's end: it lies in [m_low, m_high].
    int m_low;
    int m_high;
    int m_badFirst;
    int m_badEnd;
};
