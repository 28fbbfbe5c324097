// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QtGlobal>

/// What a stream sent to the sound output holds, frame by frame of the disc: which frames were
/// written, in runs (a skipped data track starts a new run), and where the disc's audio ended and
/// the silence padding it began. Given how much of the stream has been heard, it tells the frame
/// under the play head and how far the listener can go on hearing without another write.
///
/// Pure arithmetic on byte counts: no clock and no output. The engine keeps one per stream.
class PlayTimeline
{
public:
    /// A fresh stream that plays from `frame`; nothing written yet.
    void start(int frame);
    /// No stream.
    void clear();
    bool isEmpty() const { return m_runs.isEmpty(); }

    /// The next sound written is frame `frame`: a new run, unless the current one reaches it.
    void jumpTo(int frame);
    /// `bytes` more written: the current run's audio, or padding once endAudio() was called.
    void wrote(qint64 bytes);
    /// Everything written from now on is silence after the disc's last audio.
    void endAudio();

    qint64 written() const { return m_written; }
    bool audioEnded() const { return m_audioEnd >= 0; }
    /// The frame the next byte of audio belongs to.
    int nextFrame() const;

    /// The frame under the play head once `heard` bytes of the stream have been heard; in the
    /// padding, the frame after the last audio.
    int frameAt(qint64 heard) const;
    /// How many frames can be heard from there without another write: up to the end of what
    /// was written, of the run, and of the audio.
    int framesAhead(qint64 heard) const;
    /// Whether the last audio has been heard.
    bool heardAll(qint64 heard) const { return audioEnded() && heard >= m_audioEnd; }

private:
    struct Run
    {
        qint64 offset; ///< bytes written before the run
        int frame; ///< its first frame
    };

    QList<Run> m_runs;
    qint64 m_written = 0;
    qint64 m_audioEnd = -1; ///< bytes written when the audio ended; -1 while it goes on
};
