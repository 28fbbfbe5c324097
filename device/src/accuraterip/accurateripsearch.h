// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "accurateripchecksum.h"
#include "accurateripresult.h"
#include "accurateriptrack.h"

#include <QByteArrayView>
#include <QList>

#include <array>
#include <optional>
#include <vector>

/// Checks one track against its AccurateRip entries at every effective offset within
/// +/-AccurateRipMaxOffset, fed with the samples as the drive gave them while the track plays.
///
/// The samples come in order from `firstPosition` (track-relative, as in AccurateRipChecksum):
/// -AccurateRipMaxOffset when the reader holds what precedes the track, 0 when playing started
/// at it. Whatever follows the track up to AccurateRipMaxOffset samples past it widens the search
/// the other way. An offset is searched only when its whole window was handed in.
///
/// v1 at every offset costs O(1) a sample: the search keeps the running sums of the samples and
/// of the samples weighted by position, and records them at the positions where a window can
/// start or end; any offset's v1 is then a difference of two records (see v1At()). v2 has no
/// such shortcut (its high halves do not shift with the weights), so it is summed directly at a
/// few candidate offsets: the preferred ones (the offset the drive matched before, and 0), and
/// those at which the guide frame's checksum matches an entry's. To sum the latter from the
/// track's start, the search keeps the samples read until the guide frame has been seen (about
/// 6 s, at most GuideBufferLimit), and needs the entries by then. A full-track match decides;
/// the guide frame only picks where to look.
///
/// A piece handed in as unreadable (frames the drive could not read) rules out every offset
/// whose window holds it, and within the track itself any claim at all.
///
/// A value object with no thread of its own: build it and feed it on any one thread (the
/// player's reading thread, or a worker handed the pieces), then ask for result().
class AccurateRipSearch
{
public:
    /// The most offsets at which v2 is summed.
    static constexpr int MaxCandidates = 16;
    /// The most samples kept to start the guided candidates from.
    static constexpr qint64 GuideBufferLimit
        = (AccurateRipGuideFrame + 1 + 5 * FramesPerSecond) * qint64(SamplesPerFrame)
        + qint64(2) * AccurateRipMaxOffset;

    AccurateRipSearch(
        const AccurateRipWindow &window, qint64 firstPosition, const QList<int> &preferredOffsets);

    /// The track's entries, one per response (AccurateRipEntry with confidence 0 are ignored).
    /// They guide the search only when given before the guide frame has passed.
    void setEntries(const QList<AccurateRipEntry> &entries);
    /// No entry will guide the search (the database has none for the disc): it keeps no samples
    /// for guided candidates. v1 still covers every offset, and v2 the preferred ones.
    void stopGuiding();

    /// Hands in the next samples (16-bit little-endian stereo, any length); `readable` false
    /// when they stand for frames that could not be read.
    void add(QByteArrayView bytes, bool readable = true);

    /// The position of the next sample to be handed in.
    qint64 nextPosition() const { return m_next; }
    /// Whether everything that any offset in range needs has been handed in.
    bool isComplete() const;

    /// The outcome: None until every sample of the track itself, first to last, has been handed
    /// in (it was not played whole); Verified at the offset of the most confident match (ties: the
    /// preferred offsets in their order, then the offset nearest 0); NoMatch otherwise, and always
    /// when a frame of the track could not be read.
    AccurateRipResult result() const;

    /// The track's v1 checksum at `offset`, when its window was handed in.
    std::optional<quint32> v1At(int offset) const;
    /// The guide frame's checksum at `offset`, when handed in.
    std::optional<quint32> guideAt(int offset) const;
    /// The offsets at which v2 is summed, and their checksums so far.
    const std::vector<AccurateRipChecksum> &candidates() const { return m_candidates; }

private:
    /// The running sums after a position: of the samples, and of each weighted by position + 1.
    struct Sums
    {
        quint32 plain = 0;
        quint32 weighted = 0;
    };
    /// The running sums recorded at every position of [from, to].
    struct Record
    {
        qint64 from = 0;
        std::vector<Sums> sums;
    };

    static Record recordOver(qint64 from, qint64 to);
    void keep(Record &record, qint64 position) const;
    std::optional<Sums> sumsAt(const Record &record, qint64 position) const;
    /// The sum over [begin, end] of each sample weighted by its position + 1 - `shift`.
    std::optional<quint32> windowSum(
        const Record &opening, const Record &closing, qint64 begin, qint64 end, qint64 shift) const;
    /// Where the stretch from the next position on that needs only the running sums and the
    /// candidates ends, `end` at most; the next position itself when that one needs more.
    qint64 quietUntil(qint64 end) const;
    /// Adds whole samples, the stretches that need only the sums in one tight loop.
    void addSamples(QByteArrayView bytes, bool readable);
    void addSample(quint32 sample, bool readable);
    void addCandidate(int offset);
    void pickGuidedCandidates();
    bool offsetUsable(int offset) const;
    int preferenceOf(int offset) const;

    AccurateRipWindow m_window;
    qint64 m_firstPosition = 0;
    qint64 m_next = 0;
    QList<int> m_preferred;
    QList<AccurateRipEntry> m_entries;
    Sums m_sums;
    Record m_opening; ///< where a track window can start, less one
    Record m_closing; ///< where a track window can end
    Record m_guide; ///< around the guide frame
    std::vector<AccurateRipChecksum> m_candidates;
    std::vector<quint32> m_head; ///< samples kept for guided candidates; freed once picked
    bool m_guiding = false;
    bool m_entriesKnown = false;
    bool m_unreadableInside = false;
    std::optional<qint64> m_lastUnreadableBefore;
    std::optional<qint64> m_firstUnreadableAfter;
    std::array<char, 4> m_partial {};
    int m_partialBytes = 0;
};
