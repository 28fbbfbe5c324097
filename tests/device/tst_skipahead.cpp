// SPDX-License-Identifier: GPL-3.0-or-later
// Where reading on goes past reads that fail slowly: a reader, its ten-second buffer and the
// sound taking from it played out on a clock the test keeps, against a drive simulated by a
// stretch of bad frames, by table.

#include "skipahead.h"
#include "toc.h"

#include <QTest>

#include <algorithm>

namespace {
constexpr int BufferFrames = 10 * FramesPerSecond;
constexpr int RefillFrames = 2 * FramesPerSecond;
constexpr int ReadFrames = 25;

/// The disc: three tracks, the stretch [badFirst, badEnd) failing every read that touches it.
struct Disc
{
    QList<int> trackStarts;
    int leadOut = 0;
    int badFirst = 0;
    int badEnd = 0;
    int failMs = 0;
    int readMs = 0; ///< a read that works

    int aheadOf(int frame) const
    {
        for (int start : trackStarts) {
            if (start >= frame)
                return start - frame;
        }
        return leadOut - frame;
    }
    bool fails(int frame, int count) const { return frame < badEnd && badFirst < frame + count; }
};

/// What came of playing the disc from `from` to its end.
struct Played
{
    double stoodMs = 0; ///< how long the sound stood short of sound, from the start of play
    int goodJumped = 0; ///< good frames jumped over, silent unless narrowed down later
    int framesRead = 0; ///< frames asked of the drive, failed reads included
    int mostBuffered = 0; ///< the most the buffer held, silence jumped over included
};

/// The sound takes a frame every 1/75 s from what the reader has put in; short of it, it stands.
class Sound
{
public:
    int buffered() const { return m_queued - int(m_heard); }
    double aheadMs() const { return (m_queued - m_heard) * 1000 / FramesPerSecond; }
    void put(int frames) { m_queued += frames; }
    void wait(double ms)
    {
        const double frames = ms * FramesPerSecond / 1000;
        const double played = std::min(frames, m_queued - m_heard);
        m_stoodMs += (frames - played) * 1000 / FramesPerSecond;
        m_heard += played;
    }
    double stoodMs() const { return m_stoodMs; }

private:
    int m_queued = 0;
    double m_heard = 0;
    double m_stoodMs = 0;
};

Played play(const Disc &disc, int from)
{
    Played played;
    Sound sound;
    SkipAhead skip;
    int failedReadMs = 0;
    for (int cursor = from; cursor < disc.leadOut;) {
        if (sound.buffered() >= BufferFrames)
            sound.wait(
                double(sound.buffered() - (BufferFrames - RefillFrames)) * 1000 / FramesPerSecond);
        const int jump = skip.jump({.bufferedFrames = sound.buffered(),
            .freeFrames = BufferFrames - sound.buffered(),
            .failedReadMs = failedReadMs,
            .aheadFrames = disc.aheadOf(cursor)});
        if (jump > 0) {
            skip.jumped();
            for (int frame = cursor; frame < cursor + jump; ++frame)
                played.goodJumped += disc.fails(frame, 1) ? 0 : 1;
            sound.put(jump);
            played.mostBuffered = std::max(played.mostBuffered, sound.buffered());
            cursor += jump;
            continue;
        }
        const int count = skip.readFrames(
            std::min(ReadFrames, disc.leadOut - cursor), disc.aheadOf(cursor + 1) + 1);
        const bool fails = disc.fails(cursor, count);
        const int ms = fails ? disc.failMs : disc.readMs;
        sound.wait(ms);
        sound.put(count);
        played.mostBuffered = std::max(played.mostBuffered, sound.buffered());
        if (fails)
            failedReadMs = std::max(failedReadMs, ms);
        skip.readOn(count, !fails, ms);
        played.framesRead += count;
        cursor += count;
    }
    sound.wait(sound.aheadMs());
    played.stoodMs = sound.stoodMs();
    return played;
}
} // namespace

class TestSkipAhead : public QObject
{
    Q_OBJECT

private slots:
    void keepsTime_data()
    {
        QTest::addColumn<int>("trackFrames");
        QTest::addColumn<int>("badFirst");
        QTest::addColumn<int>("badEnd");
        QTest::addColumn<int>("failMs");
        QTest::addColumn<int>("readMs");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("stoodAtMostMs"); ///< besides the first read; -1: no matter
        QTest::addColumn<int>("goodJumpedAtMost");
        QTest::addColumn<int>("readAtMost"); ///< frames asked of the drive

        // The next track's every frame is read, and heard on time.
        QTest::newRow("the second track fails at 2 s a read")
            << 1500 << 1500 << 3000 << 2000 << 10 << 0 << 0 << 0 << 3300;
        // Its reads and jumps end on the next track's start: that is read before any jump.
        QTest::newRow("a short second track fails at 2 s a read")
            << 450 << 450 << 900 << 2000 << 10 << 0 << 0 << 0 << 1100;
        QTest::newRow("the second track fails at 5 s a read")
            << 1500 << 1500 << 3000 << 5000 << 10 << 0 << 0 << 0 << 3300;
        QTest::newRow("the stretch fails up to the disc's end")
            << 1500 << 3000 << 4500 << 2000 << 10 << 0 << 0 << 0 << 3300;
        // Nothing tells the first failure from a slow read: the sound waits for it, and only it.
        QTest::newRow("a disc failing everywhere at 5 s a read, played from its start")
            << 1500 << 0 << 4500 << 5000 << 10 << 0 << 5000 << 0 << 600;
        QTest::newRow("played from inside the failing track")
            << 1500 << 1500 << 3000 << 2000 << 10 << 2000 << 2000 << 0 << 3300;
        // A scratch within a track: the frames jumped past it are few, and narrowed down later.
        QTest::newRow("a 0.4 s scratch at 1 s a failed read")
            << 1500 << 300 << 330 << 1000 << 10 << 0 << 0 << 50 << 4500;
        // Failing faster than the sound lasts: read on frame by frame, each frame once.
        QTest::newRow("a scratch failing at 0.25 s a read")
            << 1500 << 300 << 330 << 250 << 10 << 0 << 0 << 0 << 4500;
        // Slow reads that work are the drive's pace: nothing is given up for them.
        QTest::newRow("a slow drive whose reads work")
            << 1500 << 0 << 0 << 0 << 500 << 0 << -1 << 0 << 4500;
    }
    void keepsTime()
    {
        QFETCH(int, trackFrames);
        QFETCH(int, badFirst);
        QFETCH(int, badEnd);
        QFETCH(int, failMs);
        QFETCH(int, readMs);
        QFETCH(int, from);
        QFETCH(int, stoodAtMostMs);
        QFETCH(int, goodJumpedAtMost);
        QFETCH(int, readAtMost);
        const Disc disc {.trackStarts = {0, trackFrames, 2 * trackFrames},
            .leadOut = 3 * trackFrames,
            .badFirst = badFirst,
            .badEnd = badEnd,
            .failMs = failMs,
            .readMs = readMs};
        const Played played = play(disc, from);
        qInfo("stood %.0f ms, %d good frames jumped, %d frames read", played.stoodMs,
            played.goodJumped, played.framesRead);
        if (stoodAtMostMs >= 0)
            QVERIFY2(played.stoodMs <= stoodAtMostMs + readMs + 1,
                qPrintable(QString::number(played.stoodMs)));
        QVERIFY2(
            played.goodJumped <= goodJumpedAtMost, qPrintable(QString::number(played.goodJumped)));
        // Jumps leave room in the buffer for the read after them: silence costs memory too.
        QVERIFY2(played.mostBuffered <= BufferFrames + ReadFrames,
            qPrintable(QString::number(played.mostBuffered)));
        QVERIFY2(played.framesRead <= readAtMost, qPrintable(QString::number(played.framesRead)));
    }
};

QTEST_GUILESS_MAIN(TestSkipAhead)
#include "tst_skipahead.moc"
