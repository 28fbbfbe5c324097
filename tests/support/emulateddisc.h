// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

/// A disc as a drive sees it, made from a CUE/BIN image written by tools/mkdisc: its tracks with
/// their control bits and sessions, its audio frames and its CD-Text packs.
///
/// An image holds one session. Made with `dataInSecondSession`, its data tracks move to a second
/// session, the way a pressed enhanced CD has them: the first data track starts 11,400 frames
/// (lead-out, lead-in and pregap of the new session) after the last audio frame, and no frame of
/// that gap can be read. A value type, read only after it is made: share it between threads.
class EmulatedDisc
{
public:
    /// Frames between the end of the first session's audio and the second session's first track.
    static constexpr int SessionGapFrames = 11400;

    struct Track
    {
        int number = 0;
        int start = 0; ///< the frame of INDEX 01 on the disc (logical sector)
        bool audio = true;
        bool preEmphasis = false;
        int session = 1;
        QByteArray title; ///< CD-Text, bytes as the sheet has them
        QByteArray performer;
    };

    EmulatedDisc() = default;
    /// Reads the sheet at `cuePath` and the BIN beside it; isNull() when either cannot be read.
    static EmulatedDisc fromCueSheet(const QString &cuePath, bool dataInSecondSession = false);

    /// The same disc from another pressing, its audio `samples` later (earlier when negative):
    /// the sample at position p is this disc's sample at p - `samples`, silence past its edges.
    /// The whole image moves, data tracks too: meant for audio discs.
    ///
    /// Read on a drive with no offset, the disc's sample j comes at position j + `samples`:
    /// AccurateRip's effective offset (AccurateRipChecksum) is +`samples`. So a drive that
    /// delivers sample k + N when asked for sample k has the effective offset -N.
    EmulatedDisc shiftedBy(int samples) const;

    bool isNull() const { return m_tracks.isEmpty(); }
    const QList<Track> &tracks() const { return m_tracks; }
    /// The first frame after the last track.
    int leadOut() const { return m_leadOut; }
    /// The first frame of the last session (0 on a single-session disc).
    int lastSessionStart() const;
    bool isMultiSession() const { return lastSessionStart() > 0; }
    /// The first frame after the last audio track's last frame (where a player must stop).
    int audioEnd() const;
    QByteArray title() const { return m_title; }
    QByteArray performer() const { return m_performer; }

    /// Whether `frame` holds something a drive can read (not the gap between sessions, not past
    /// the lead-out).
    bool readable(int frame) const;
    /// The 2352 bytes of frame `frame` (silence where nothing can be read).
    QByteArray frame(int frame) const;
    /// `count` frames from `first`, as frame() gives them.
    QByteArray frames(int first, int count) const;

    /// The disc's CD-Text as READ TOC format 5 returns it after its 4-byte header: 18-byte packs
    /// (titles, performers, size information), each with its CRC. Empty without titles.
    QByteArray cdTextPacks() const;

private:
    int imageFrame(int frame) const;

    QList<Track> m_tracks;
    int m_leadOut = 0;
    int m_gapStart = -1; ///< the first unreadable frame between sessions, -1 on one session
    QByteArray m_title;
    QByteArray m_performer;
    QByteArray m_bin;
};
