#pragma once

#include <QString>
#include <QtGlobal>

/// Where the player's sound goes: 44.1 kHz, 16-bit, stereo PCM, pushed in by the playback
/// engine.
///
/// Created, used and destroyed on the playback engine's thread only.
class AudioOutput
{
public:
    virtual ~AudioOutput() = default;

    /// Begins a fresh stream with nothing queued. False when the output cannot be used; then
    /// errorString() says why.
    virtual bool start() = 0;
    /// Queues as much of `data` as fits and returns how much that was.
    virtual qint64 write(const char *data, qint64 size) = 0;
    /// How much write() would take now.
    virtual qint64 bytesFree() const = 0;
    /// Bytes written but not heard yet.
    virtual qint64 queuedBytes() const = 0;
    virtual void suspend() = 0;
    /// False when the stream could not be resumed.
    virtual bool resume() = 0;
    /// Ends the stream and drops whatever is still queued.
    virtual void stop() = 0;
    /// Whether the stream broke since start() (the sound server went away, say).
    virtual bool failed() const = 0;
    virtual QString errorString() const = 0;
};
