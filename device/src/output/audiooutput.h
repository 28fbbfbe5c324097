// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

/// Where the player's sound goes: 44.1 kHz, 16-bit, stereo PCM, pushed in by the playback
/// engine.
///
/// Lifecycle: made by the engine's output control, used and destroyed on the engine's thread.
/// start() begins a stream with nothing queued and the play head at 0; stop() ends it; a later
/// start() begins a fresh one on the same object. An output that has to connect (a sound
/// server) does so in the background: start() returns at once and the stream takes sound once
/// ready(); if it never gets there, it fails.
///
/// Wake-ups: the output calls the function given to setWakeUp() whenever it can take more sound,
/// has become ready or has failed, from whatever thread it learns it on (a sound server's client
/// thread, say). The function must only schedule work on the engine's thread; the engine then
/// calls back through the members below, on its own thread. No member waits for the server.
class AudioOutput
{
public:
    using WakeUp = std::function<void()>;

    virtual ~AudioOutput() = default;

    /// Set once, before the first start().
    void setWakeUp(WakeUp wakeUp) { m_wakeUp = std::move(wakeUp); }

    /// Begins a fresh stream with nothing queued. False when the output cannot be used; then
    /// errorString() says why. True may still mean "connecting": see ready().
    virtual bool start() = 0;
    /// Whether the started stream takes sound; until then write() takes nothing.
    virtual bool ready() const { return true; }
    /// Queues as much of `data` as fits and returns how much that was.
    virtual qint64 write(const char *data, qint64 size) = 0;
    /// Bytes written but not heard yet.
    virtual qint64 queuedBytes() const = 0;
    /// Stops the sound at once, keeping what is queued.
    virtual void suspend() = 0;
    /// Goes on from where suspend() stopped. False when the stream could not be resumed.
    virtual bool resume() = 0;
    /// Ends the stream and drops whatever is still queued.
    virtual void stop() = 0;
    /// Whether the stream broke since start() (the sound server went away, say).
    virtual bool failed() const = 0;
    virtual QString errorString() const = 0;
    /// What is playing, for the desktop's volume control ("Track 3").
    virtual void setStreamTitle(const QString &title) { Q_UNUSED(title); }

protected:
    void wakeUp() const
    {
        if (m_wakeUp)
            m_wakeUp();
    }

private:
    WakeUp m_wakeUp;
};
