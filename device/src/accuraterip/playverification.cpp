// SPDX-License-Identifier: GPL-3.0-or-later
#include "playverification.h"

#include <algorithm>
#include <utility>

namespace {
// Follows the frames a player reads and runs an AccurateRipSearch for each track whose start the
// stream covers. add() takes pieces in disc order, trims what was read before, starts the searches
// due, counts concealed samples and feeds the sound. A search that has all it wants, or that a
// break in the stream cuts off, goes to finish(), which drops it if the track was not played
// through. A finished search waits if the disc's entries are not yet known, and setEntries() then
// reports it. Results gather by track number until takeResults(), and setDisc() clears everything
// tied to the old disc.
constexpr int MaskBits = 32;

bool unreadableAt(quint32 mask, int index)
{
    // Shifting a 32-bit value by 32 or more is undefined, so frames past the mask's end count as
    // readable.
    return index < MaskBits && ((mask >> index) & 1U) != 0;
}

/// The frame, counted from the track's first, that holds track position `position`.
int frameOf(qint64 position)
{
    // Rounds down on both sides of 0, where plain division would round toward it. With 588 samples
    // a frame, 0 to 587 give 0, -1 and -588 give -1, and -589 gives -2.
    return int(position >= 0 ? position / SamplesPerFrame
                             : -((-position + SamplesPerFrame - 1) / SamplesPerFrame));
}

/// How far a search of `window` is fed: every sample of the track, and whatever any offset in
/// range needs past it.
qint64 feedEnd(const AccurateRipWindow &window)
{
    if (window.isEmpty())
        return window.samples;
    // The window may end before the track does, yet result() gives no verdict until the whole
    // track is in, so the larger end counts.
    return std::max(window.samples, window.last + AccurateRipMaxOffset + 1);
}
} // namespace

// Searches refer to tracks by index into m_tracks, so none may outlive the table. The preferred
// offset is kept from disc to disc.
void PlayVerification::setDisc(const Toc &toc)
{
    m_tracks = accurateRipTracks(toc);
    m_entries.reset();
    m_running.clear();
    m_waiting.clear();
    m_results.clear();
    m_streamStart = -1;
    m_streamEnd = -1;
}

void PlayVerification::setEntries(const AccurateRipDiscEntries &entries)
{
    // Stored first, because entriesOf() and report() below both read it.
    m_entries = entries;
    for (Running &running : m_running) {
        if (entries.known)
            running.search.setEntries(entriesOf(running.track));
        else
            running.search.stopGuiding(); // none can come in time to guide it
    }
    // These tracks were played before the entries came. Their recorded sums still give v1 at every
    // offset covered, so late entries can be matched.
    std::vector<Running> waiting = std::exchange(m_waiting, {});
    for (Running &running : waiting) {
        if (entries.known)
            running.search.setEntries(entriesOf(running.track));
        report(running);
    }
}

// Applies to searches started from now on; those running keep the offset they were built with.
void PlayVerification::setPreferredOffset(int samples)
{
    m_preferredOffset = samples;
}

void PlayVerification::add(
    int frame, QByteArrayView sound, quint32 unreadable, const QList<int> &concealed)
{
    int skipped = 0;
    int count = int(sound.size() / BytesPerFrame);
    if (count <= 0)
        return;
    if (m_streamStart >= 0 && frame >= m_streamStart && frame < m_streamEnd) {
        // Read again from further back: only what follows what was taken is new.
        const int skip = m_streamEnd - frame;
        if (skip >= count)
            return;
        frame += skip;
        count -= skip;
        sound = sound.sliced(qsizetype(skip) * BytesPerFrame);
        unreadable = skip >= MaskBits ? 0 : unreadable >> skip;
        skipped = skip;
    } else if (frame != m_streamEnd || m_streamStart < 0) {
        // The piece leaves a gap, goes back before the stream's start or is the first one. Samples
        // must reach a search without gaps, so the running ones end here.
        breakStream();
        m_streamStart = frame;
    }
    sound = sound.first(qsizetype(count) * BytesPerFrame);
    m_streamEnd = frame + count;

    // Searches start first so that they get this piece too, and concealed samples are counted
    // before any search can finish, as finish() and report() depend on the count.
    startSearches(frame, count);
    countConcealed(frame, count, unreadable, concealed.mid(skipped));
    for (auto running = m_running.begin(); running != m_running.end();) {
        feed(*running, frame, sound, unreadable);
        if (wanted(*running) > 0) {
            ++running;
            continue;
        }
        finish(std::move(*running));
        running = m_running.erase(running);
    }
}

// A track played to its last sample still gets its result here, from the offsets whose windows
// were covered; finish() drops the others.
void PlayVerification::breakStream()
{
    std::vector<Running> running = std::exchange(m_running, {});
    for (Running &search : running)
        finish(std::move(search));
    m_streamStart = -1;
    m_streamEnd = -1;
}

QMap<int, AccurateRipResult> PlayVerification::takeResults()
{
    return std::exchange(m_results, {});
}

qint64 PlayVerification::wanted(const Running &running) const
{
    const AccurateRipWindow window = m_tracks.at(running.track).window();
    return std::max<qint64>(0, feedEnd(window) - running.search.nextPosition());
}

void PlayVerification::startSearches(int frame, int count)
{
    for (qsizetype index = 0; index < m_tracks.size(); ++index) {
        const AccurateRipTrack &track = m_tracks.at(index);
        // The stream joined after the track's first frame, so the track cannot be checked whole.
        if (track.frames <= 0 || m_streamStart > track.startFrame)
            continue;
        // As far back as the stream and the offsets reach.
        const qint64 firstPosition = std::max<qint64>(
            -AccurateRipMaxOffset, qint64(m_streamStart - track.startFrame) * SamplesPerFrame);
        const int firstFrame = track.startFrame + frameOf(firstPosition);
        // The starting frame stays the same for the whole stream and trimmed pieces do not
        // overlap, so a track's search starts once per stream.
        if (firstFrame < frame || firstFrame >= frame + count)
            continue;
        Running running {
            index, AccurateRipSearch(track.window(), firstPosition, {m_preferredOffset})};
        // If the entries have not arrived, neither branch applies and the search keeps samples in
        // the hope of guiding later.
        if (m_entries && m_entries->known)
            running.search.setEntries(entriesOf(index));
        else if (m_entries)
            running.search.stopGuiding();
        m_running.push_back(std::move(running));
    }
}

void PlayVerification::feed(Running &running, int frame, QByteArrayView sound, quint32 unreadable)
{
    const AccurateRipTrack &track = m_tracks.at(running.track);
    const qint64 pieceStart = qint64(frame - track.startFrame) * SamplesPerFrame;
    const qint64 pieceEnd = pieceStart + sound.size() / 4;
    // The first piece may begin before the search does, as its first position can fall inside a
    // frame.
    qint64 at = std::max(pieceStart, running.search.nextPosition());
    const qint64 end = std::min(pieceEnd, at + wanted(running));
    // In runs of frames read alike: the search takes a run's readability whole.
    while (at < end) {
        const int index = frameOf(at - pieceStart);
        const bool bad = unreadableAt(unreadable, index);
        int last = index;
        // Extends the run while the following frames have the same readability and still begin
        // before the end.
        while (pieceStart + qint64(last + 1) * SamplesPerFrame < end
            && unreadableAt(unreadable, last + 1) == bad)
            ++last;
        const qint64 runEnd = std::min(end, pieceStart + qint64(last + 1) * SamplesPerFrame);
        running.search.add(sound.sliced((at - pieceStart) * 4, (runEnd - at) * 4), !bad);
        at = runEnd;
    }
}

void PlayVerification::finish(Running &&running)
{
    const AccurateRipTrack &track = m_tracks.at(running.track);
    if (running.search.nextPosition() < track.window().samples)
        return; // not played to its end
    // A track with concealed samples gets the same verdict whatever the entries say, so it need
    // not wait for them.
    if (!m_entries && running.concealed == 0) {
        m_waiting.push_back(std::move(running));
        return;
    }
    report(running);
}

void PlayVerification::report(const Running &running)
{
    AccurateRipResult result = running.search.result();
    if (result.verdict == AccurateRipResult::Verdict::None)
        return;
    // Concealment outranks even a match. Testing it first also matters because m_entries may still
    // be unset here, which finish() allows just for tracks with concealed samples.
    if (running.concealed > 0)
        result = {AccurateRipResult::Verdict::Concealed, 0, 0, running.concealed};
    else if (!m_entries->known)
        result = {AccurateRipResult::Verdict::NotInDatabase, 0, 0};
    m_results.insert(m_tracks.at(running.track).number, result);
}

// Counts samples, not frames, and just those within the track, although searches also read around
// it. An unreadable frame counts as all its samples; otherwise the list gives the number, and
// frames beyond its end count 0.
void PlayVerification::countConcealed(
    int frame, int count, quint32 unreadable, const QList<int> &concealed)
{
    for (Running &running : m_running) {
        const AccurateRipTrack &track = m_tracks.at(running.track);
        const int from = std::max(frame, track.startFrame);
        const int to = std::min(frame + count, track.startFrame + track.frames);
        for (int at = from; at < to; ++at) {
            const int index = at - frame;
            running.concealed += unreadableAt(unreadable, index) ? SamplesPerFrame
                : index < concealed.size()                       ? concealed.at(index)
                                                                 : 0;
        }
    }
}

// Needs m_entries to be set. The lookup goes by the disc's own track number, not the index, and a
// track without entries gets an empty list, which leads to NoMatch.
QList<AccurateRipEntry> PlayVerification::entriesOf(qsizetype track) const
{
    return m_entries->tracks.value(m_tracks.at(track).number);
}
