// SPDX-License-Identifier: GPL-3.0-or-later
#include "accurateripsearch.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {
// Sums one track's samples as they arrive and finds the read offset at which its checksum agrees
// with an entry. The constructor lays out records of running sums where a window can start or end,
// and add() cuts the bytes into samples and feeds the records and the candidates. A record read
// gives v1 at an offset by subtraction, while v2 needs a candidate that saw its whole window.
// pickGuidedCandidates() adds candidates once both the entries and the guide frame are in,
// replaying the kept samples. result() then weighs the matches, leaving out offsets whose window
// is not fully covered or holds an unreadable sample.
constexpr qint64 GuideStart = qint64(AccurateRipGuideFrame) * SamplesPerFrame;
constexpr qint64 GuideLast = GuideStart + SamplesPerFrame - 1;
} // namespace

AccurateRipSearch::AccurateRipSearch(
    const AccurateRipWindow &window, qint64 firstPosition, const QList<int> &preferredOffsets)
    : m_window(window)
    , m_firstPosition(firstPosition)
    , m_next(firstPosition)
{
    constexpr qint64 R = AccurateRipMaxOffset;
    if (!window.isEmpty()) {
        // windowSum() reads the sums just before a window, hence the extra -1 at both ends. The
        // closing record has none because it is read at the window's last sample itself.
        m_opening = recordOver(window.first - R - 1, window.first + R - 1);
        m_closing = recordOver(window.last - R, window.last + R);
    }
    // Only a track that holds the whole guide frame has its checksum in the entries.
    if (window.samples > GuideLast && firstPosition <= GuideStart + R) {
        m_guide = recordOver(GuideStart - R - 1, GuideLast + R);
        m_guiding = true;
    }
    // The order given is kept, as it decides ties in result(). Duplicates and offsets out of range
    // are dropped, and 0 goes last unless it was named earlier.
    for (const int offset : preferredOffsets) {
        if (std::abs(offset) <= R && !m_preferred.contains(offset))
            m_preferred.append(offset);
    }
    if (!m_preferred.contains(0))
        m_preferred.append(0);
    for (const int offset : std::as_const(m_preferred))
        addCandidate(offset);
}

// Entries with confidence 0 are dropped here, so result() can take confidence 0 to mean no match.
// The call may come at any point of the feed: if the guide frame and the offsets around it have
// already passed, the candidates are picked at once from the kept samples.
void AccurateRipSearch::setEntries(const QList<AccurateRipEntry> &entries)
{
    m_entries.clear();
    for (const AccurateRipEntry &entry : entries) {
        if (entry.confidence > 0)
            m_entries.append(entry);
    }
    m_entriesKnown = true;
    if (!m_guiding)
        return;
    // No entry has a guide frame to match: the samples kept for the guided candidates, up to
    // 2 MB, would start none.
    if (std::none_of(m_entries.cbegin(), m_entries.cend(),
            [](const AccurateRipEntry &entry) { return entry.frame450 != 0; }))
        stopGuiding();
    else if (m_next > GuideLast + AccurateRipMaxOffset)
        pickGuidedCandidates();
}

void AccurateRipSearch::stopGuiding()
{
    m_guiding = false;
    // Swapping with an empty vector gives the memory back, whereas clear() would keep the
    // capacity.
    std::vector<quint32>().swap(m_head);
}

// Up to 3 bytes of a sample cut by the end of a piece wait in m_partial. For example, 6 bytes give
// one sample and leave 2; the next 5 bytes complete a second sample and leave 3.
void AccurateRipSearch::add(QByteArrayView bytes, bool readable)
{
    qsizetype at = 0;
    if (m_partialBytes > 0) {
        while (m_partialBytes < 4 && at < bytes.size())
            m_partial[m_partialBytes++] = bytes[at++];
        if (m_partialBytes < 4)
            return;
        // A sample split between two pieces takes the readability of the piece that completes it.
        addSample(qFromLittleEndian<quint32>(m_partial.data()), readable);
        m_partialBytes = 0;
    }
    const qsizetype whole = (bytes.size() - at) / 4 * 4;
    addSamples(bytes.sliced(at, whole), readable);
    at += whole;
    while (at < bytes.size())
        m_partial[m_partialBytes++] = bytes[at++];
}

// With an empty window no offset can be searched, so the end of the track is enough. Otherwise the
// sample at the window's end under the largest offset must have been taken.
bool AccurateRipSearch::isComplete() const
{
    if (m_window.isEmpty())
        return m_next >= m_window.samples;
    return m_next > m_window.last + AccurateRipMaxOffset;
}

AccurateRipResult AccurateRipSearch::result() const
{
    using Verdict = AccurateRipResult::Verdict;
    // The track was entered after its first sample or left before its last, so there is no verdict
    // to give.
    if (m_firstPosition > 0 || m_next < m_window.samples)
        return {};
    if (m_unreadableInside)
        return {Verdict::NoMatch, 0, 0};

    // Several entries may carry the same checksum; the highest confidence counts. The same lookup
    // serves v1 and v2, since an entry does not say which of them it holds.
    const auto confidenceOf = [this](quint32 checksum) {
        int confidence = 0;
        for (const AccurateRipEntry &entry : m_entries) {
            if (entry.checksum == checksum)
                confidence = std::max(confidence, entry.confidence);
        }
        return confidence;
    };
    AccurateRipResult best {Verdict::NoMatch, 0, 0};
    // Ranks by confidence, then by place in the preferred list, then by distance from 0, the
    // negative offset winning a tie. With equal confidence at -30 and 6, neither preferred, 6
    // wins.
    const auto better = [this, &best](int confidence, int offset) {
        if (confidence != best.confidence)
            return confidence > best.confidence;
        if (preferenceOf(offset) != preferenceOf(best.offset))
            return preferenceOf(offset) < preferenceOf(best.offset);
        return std::abs(offset) < std::abs(best.offset)
            || (std::abs(offset) == std::abs(best.offset) && offset < best.offset);
    };
    for (int offset = -AccurateRipMaxOffset; offset <= AccurateRipMaxOffset; ++offset) {
        if (!offsetUsable(offset))
            continue;
        // offsetUsable() has just found a v1 value for this offset, so the optional holds one.
        int confidence = confidenceOf(*v1At(offset));
        // v2 exists just for the candidates, and a sum that lacks part of its window must not be
        // compared.
        for (const AccurateRipChecksum &candidate : m_candidates) {
            if (candidate.offset() == offset && candidate.isComplete())
                confidence = std::max(confidence, confidenceOf(candidate.v2()));
        }
        if (confidence > 0 && better(confidence, offset))
            best = {Verdict::Verified, confidence, offset};
    }
    return best;
}

std::optional<quint32> AccurateRipSearch::v1At(int offset) const
{
    if (m_window.isEmpty() || std::abs(offset) > AccurateRipMaxOffset)
        return std::nullopt;
    return windowSum(m_opening, m_closing, m_window.first + offset, m_window.last + offset, offset);
}

// The shift includes GuideStart, so the weights restart at 1 on the first sample of the frame. One
// record serves both ends because it spans the frame and the offsets on either side.
std::optional<quint32> AccurateRipSearch::guideAt(int offset) const
{
    if (m_guide.sums.empty() || std::abs(offset) > AccurateRipMaxOffset)
        return std::nullopt;
    return windowSum(
        m_guide, m_guide, GuideStart + offset, GuideLast + offset, GuideStart + offset);
}

AccurateRipSearch::Record AccurateRipSearch::recordOver(qint64 from, qint64 to)
{
    Record record;
    record.from = from;
    record.sums.resize(std::size_t(to - from + 1));
    return record;
}

// Must run after m_sums has taken in the sample at `position`, because a record holds the sums
// through that position.
void AccurateRipSearch::keep(Record &record, qint64 position) const
{
    const qint64 index = position - record.from;
    if (index >= 0 && index < qint64(record.sums.size()))
        record.sums[std::size_t(index)] = m_sums;
}

std::optional<AccurateRipSearch::Sums> AccurateRipSearch::sumsAt(
    const Record &record, qint64 position) const
{
    // Before the first sample handed in the sums are zero, as the record starts out.
    const qint64 index = position - record.from;
    // Readable positions run from one before the first sample to the last one taken. With a first
    // position of 0, a window starting at 0 reads the zero sums at -1, but one starting at -1
    // would need -2 and gets nothing.
    if (index < 0 || index >= qint64(record.sums.size()) || position < m_firstPosition - 1
        || position >= m_next)
        return std::nullopt;
    return record.sums[std::size_t(index)];
}

// Example: samples 5, 7, 9 at positions 0 to 2 and a two-sample window at offset 1. The sums
// (plain, weighted) are (5, 5) after position 0 and (21, 46) after position 2, so the result is 41
// - 1 * 16 = 25, which is 1 * 7 + 2 * 9. A negative shift works too, as the conversion to quint32
// wraps modulo 2^32.
std::optional<quint32> AccurateRipSearch::windowSum(
    const Record &opening, const Record &closing, qint64 begin, qint64 end, qint64 shift) const
{
    const std::optional<Sums> before = sumsAt(opening, begin - 1);
    const std::optional<Sums> through = sumsAt(closing, end);
    if (!before || !through)
        return std::nullopt;
    // Sample q is weighted q + 1 in the running sum and q + 1 - shift in the window: the window's
    // sum is the weighted difference less `shift` times the plain one, all modulo 2^32.
    return quint32(through->weighted - before->weighted)
        - quint32(shift) * quint32(through->plain - before->plain);
}

qint64 AccurateRipSearch::quietUntil(qint64 end) const
{
    // Nothing but the running sums and the candidates changes in a stretch that no record
    // covers, while the guide frame's samples are not being kept.
    if (m_guiding)
        return m_next;
    for (const Record *record : {&m_opening, &m_closing, &m_guide}) {
        if (record->sums.empty())
            continue;
        // One past the record's last position. A record already passed limits nothing, and one
        // still ahead cuts the stretch at its start.
        const qint64 recordEnd = record->from + qint64(record->sums.size());
        if (m_next >= record->from && m_next < recordEnd)
            return m_next;
        if (m_next < record->from)
            end = std::min(end, record->from);
    }
    return end;
}

void AccurateRipSearch::addSamples(QByteArrayView bytes, bool readable)
{
    const qint64 count = bytes.size() / 4;
    qint64 done = 0;
    while (done < count) {
        // Unreadable samples go one at a time, because addSample() is what notes their positions.
        // The end asked for is that of these bytes, so the slice below stays within them.
        const qint64 quietEnd = readable ? quietUntil(m_next + (count - done)) : m_next;
        if (quietEnd == m_next) {
            addSample(accurateRipSample(bytes, 4 * done), readable);
            ++done;
            continue;
        }
        // Most of a track: two sums a sample, then each candidate over the same stretch.
        const qint64 first = m_next;
        const QByteArrayView stretch = bytes.sliced(4 * done, 4 * (quietEnd - first));
        const char *data = stretch.data();
        const qint64 length = quietEnd - first;
        quint32 plain = m_sums.plain;
        quint32 weighted = m_sums.weighted;
        for (qint64 i = 0; i < length; ++i) {
            const quint32 sample = qFromLittleEndian<quint32>(data + 4 * i);
            plain += sample;
            // Positions before the track are negative; their weights wrap modulo 2^32 and cancel
            // out in windowSum().
            weighted += quint32(first + i + 1) * sample;
        }
        m_sums = {plain, weighted};
        for (AccurateRipChecksum &candidate : m_candidates)
            candidate.add(first, stretch);
        m_next = quietEnd;
        done += quietEnd - first;
    }
}

// The order matters: the sums come before the records that copy them, and the existing candidates
// take the sample before new ones are picked. A candidate picked below gets this sample from
// m_head, so feeding the candidates afterwards would count it twice.
void AccurateRipSearch::addSample(quint32 sample, bool readable)
{
    const qint64 position = m_next++;
    m_sums.plain += sample;
    m_sums.weighted += quint32(position + 1) * sample;
    keep(m_opening, position);
    keep(m_closing, position);
    keep(m_guide, position);
    for (AccurateRipChecksum &candidate : m_candidates)
        candidate.addSample(position, sample);
    // Just the unreadable positions nearest the track are kept on either side, the last one before
    // it and the first one after it, since they set the tightest limits on the offsets.
    if (!readable) {
        if (position < 0)
            m_lastUnreadableBefore = position;
        else if (position < m_window.samples)
            m_unreadableInside = true;
        else if (!m_firstUnreadableAfter)
            m_firstUnreadableAfter = position;
    }
    if (!m_guiding)
        return;
    if (m_head.empty()) {
        // Once, as much as can be kept: grown by doubling, the copy would hold the old block and
        // the new at once, 3 MB at the peak. The pages are touched only as samples come.
        m_head.reserve(
            std::size_t(m_entriesKnown ? GuideLast + AccurateRipMaxOffset + 1 - m_firstPosition
                                       : GuideBufferLimit));
    }
    // Entry i of m_head is the sample at m_firstPosition + i, which the replay relies on. For a
    // feed that starts at -AccurateRipMaxOffset, the limit leaves 5 * 75 frames, or 5 s, after the
    // guide range for the entries to come.
    m_head.push_back(sample);
    if (position >= GuideLast + AccurateRipMaxOffset && m_entriesKnown) {
        pickGuidedCandidates();
    } else if (qint64(m_head.size()) >= GuideBufferLimit) {
        // The entries came too late to guide: v1 still covers every offset.
        m_guiding = false;
        std::vector<quint32>().swap(m_head);
    }
}

// A new candidate starts from zero sums, so one added in mid-feed must be handed the earlier
// samples by the caller. A second candidate at the same offset would add nothing.
void AccurateRipSearch::addCandidate(int offset)
{
    for (const AccurateRipChecksum &candidate : m_candidates) {
        if (candidate.offset() == offset)
            return;
    }
    m_candidates.emplace_back(m_window, offset);
}

void AccurateRipSearch::pickGuidedCandidates()
{
    struct Hit
    {
        int offset;
        int confidence;
    };
    std::vector<Hit> hits;
    for (int offset = -AccurateRipMaxOffset; offset <= AccurateRipMaxOffset; ++offset) {
        const std::optional<quint32> guide = guideAt(offset);
        if (!guide)
            continue;
        for (const AccurateRipEntry &entry : std::as_const(m_entries)) {
            // A silent guide frame sums to 0 at every offset and so points nowhere.
            if (entry.frame450 != 0 && entry.frame450 == *guide)
                hits.push_back({offset, entry.confidence});
        }
    }
    // The candidate count is capped, so the most confident hits go first, and among equals those
    // nearest 0.
    std::sort(hits.begin(), hits.end(), [](const Hit &a, const Hit &b) {
        if (a.confidence != b.confidence)
            return a.confidence > b.confidence;
        return std::abs(a.offset) < std::abs(b.offset);
    });
    for (const Hit &hit : hits) {
        if (m_candidates.size() >= std::size_t(MaxCandidates))
            break;
        // Two entries can point to the same offset. An unchanged size shows that the candidate
        // already exists, and replaying into it would add its samples twice.
        const std::size_t before = m_candidates.size();
        addCandidate(hit.offset);
        if (m_candidates.size() == before)
            continue;
        AccurateRipChecksum &candidate = m_candidates.back();
        for (std::size_t i = 0; i < m_head.size(); ++i)
            candidate.addSample(m_firstPosition + qint64(i), m_head[i]);
    }
    m_guiding = false;
    std::vector<quint32>().swap(m_head);
}

bool AccurateRipSearch::offsetUsable(int offset) const
{
    if (!v1At(offset))
        return false;
    // A window that starts at or before the unreadable sample contains it. If that sample is at
    // -10 and the window starts at 0, offset -10 is ruled out and -9 is not. The check below
    // mirrors this at the end.
    if (m_lastUnreadableBefore && m_window.first + offset <= *m_lastUnreadableBefore)
        return false;
    return !(m_firstUnreadableAfter && m_window.last + offset >= *m_firstUnreadableAfter);
}

// A lower value is preferred; offsets not in the list share the largest int and so rank after
// those in it.
int AccurateRipSearch::preferenceOf(int offset) const
{
    const qsizetype index = m_preferred.indexOf(offset);
    return index < 0 ? INT_MAX : int(index);
}
