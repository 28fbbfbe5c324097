// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "accurateripresult.h"
#include "accurateripsearch.h"
#include "accurateriptrack.h"
#include "toc.h"

#include <QByteArrayView>
#include <QList>
#include <QMap>

#include <optional>
#include <vector>

/// Checks each track the player plays whole against the disc's AccurateRip entries, from the
/// sound as the drive gave it (before de-emphasis), in the order the player takes it.
///
/// A track is played whole when the stream of frames taken reaches its first frame and runs on,
/// unbroken, past its last. Each such track has an AccurateRipSearch of its own: started
/// AccurateRipMaxOffset samples before the track when the stream already holds them (the track
/// before it was played into it), else at the track's first sample; and fed on into the next
/// track until it has everything any offset in range needs. A break in the stream (a seek, a
/// stop, another track chosen, a gap in the frames taken) ends every search: those past their
/// track's end give their result from the offsets they saw whole, the others are dropped.
///
/// The results come out through takeResults(): each track's once its search is done and the
/// disc's entries are known, which may be long after (the lookup answers when it answers): a done
/// search waits for them. A disc AccurateRip does not know gives NotInDatabase for each track
/// played whole. A track with samples concealed or muted (a frame that could not be read, samples
/// the drive flagged and no read mended) is never Verified: it gets Concealed, with their number,
/// at once.
///
/// Played whole counts what the player took to play, which runs ahead of the listener by what
/// the sound output holds (a second or so): a track left in its last moments may count as played
/// whole. Its every sample was read all the same, so what the result says of the disc holds.
///
/// A value object with no thread of its own: the engine keeps it on its thread.
class PlayVerification
{
public:
    /// The disc in the drive from now on: everything about the one before is dropped.
    void setDisc(const Toc &toc);
    /// The disc's entries: each track done or being played is checked against them.
    void setEntries(const AccurateRipDiscEntries &entries);
    /// The effective offset to try first on the searches started from now on.
    void setPreferredOffset(int samples);

    /// The frames from `frame` in `sound` (whole frames, as read); bit i of `unreadable` set
    /// when frame `frame + i` could not be read (its sound stands silent); `concealed[i]` the
    /// samples of frame `frame + i` concealed or muted as it was heard (empty: none; an
    /// unreadable frame counts whole). A piece that does not
    /// follow the one before breaks the stream, unless it starts within what was taken already
    /// (the player reading again from where the listener was, after its output broke): what was
    /// taken before is not taken twice.
    void add(
        int frame, QByteArrayView sound, quint32 unreadable = 0, const QList<int> &concealed = {});
    /// The stream breaks here: the next piece starts a new one.
    void breakStream();

    /// The results that came since the last call, by track number.
    QMap<int, AccurateRipResult> takeResults();

private:
    struct Running
    {
        qsizetype track = 0; ///< index into m_tracks
        AccurateRipSearch search;
        qint64 concealed = 0; ///< the track's own samples concealed or muted so far
    };

    /// The samples a search still wants, from its position: none once it is complete.
    qint64 wanted(const Running &running) const;
    void startSearches(int frame, int count);
    void feed(Running &running, int frame, QByteArrayView sound, quint32 unreadable);
    /// Gives the result of a search that has seen its track's every sample, now or once the
    /// entries come; drops any other.
    void finish(Running &&running);
    void report(const Running &running);
    /// Counts the samples of frames [frame, frame + count) concealed into each search's track.
    void countConcealed(int frame, int count, quint32 unreadable, const QList<int> &concealed);
    QList<AccurateRipEntry> entriesOf(qsizetype track) const;

    QList<AccurateRipTrack> m_tracks;
    std::optional<AccurateRipDiscEntries> m_entries;
    int m_preferredOffset = 0;
    std::vector<Running> m_running;
    std::vector<Running> m_waiting; ///< done, waiting for the entries
    int m_streamStart = -1; ///< the first frame of the unbroken stream; -1: none
    int m_streamEnd = -1; ///< the frame after the last one taken
    QMap<int, AccurateRipResult> m_results;
};
