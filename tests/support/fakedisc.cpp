// SPDX-License-Identifier: GPL-3.0-or-later
#include "fakedisc.h"

#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {
constexpr int SamplesPerFrame = BytesPerFrame / 4;
// Keeps 1 + frame % 32000 within 1 to 32000, which fits a qint16.
constexpr int FrameNumbers = 32000;

// Left carries the frame, right the sample's place in it: a frame cut short or spliced into
// another shows as a broken count.
qint16 leftSample(int frame)
{
    // The added 1 leaves zero to silence: frame 0 is stored as 1, frame 31999 as 32000, and frame
    // 32000 as 1 again.
    return qint16(1 + frame % FrameNumbers);
}

qint16 rightSample(int sample)
{
    return qint16(1 + sample);
}

qint16 sampleAt(const char *at)
{
    qint16 value;
    // Copied rather than read through a cast pointer, as an offset into a byte array need not be
    // aligned for a qint16.
    std::memcpy(&value, at, sizeof value);
    return qFromLittleEndian(value);
}
} // namespace

void fillFakeFrame(int frame, char *buffer)
{
    for (int sample = 0; sample < SamplesPerFrame; ++sample) {
        const qint16 pair[2]
            = {qToLittleEndian(leftSample(frame)), qToLittleEndian(rightSample(sample))};
        std::memcpy(buffer + qsizetype(sample) * 4, pair, sizeof pair);
    }
}

int fakeFrameAt(const QByteArray &sound, qsizetype offset)
{
    // The caller makes sure that a whole frame lies from `offset` on; nothing here checks it.
    const char *frame = sound.constData() + offset;
    const auto silent = [](const char *from, const char *to) {
        return std::all_of(from, to, [](char byte) { return byte == 0; });
    };
    // Full silence has to be ruled out first: an all-zero frame would also pass the test for a
    // silent middle half below.
    if (silent(frame, frame + BytesPerFrame))
        return SilentFrame;
    if (silent(frame + BytesPerFrame / 4, frame + BytesPerFrame * 3 / 4))
        return FadedFrame;
    // The first left sample sets the frame number that the others must repeat, while the right
    // ones must count 1, 2, 3 and on. A frame spliced from two breaks one or the other at the
    // join.
    const qint16 left = sampleAt(frame);
    for (int sample = 0; sample < SamplesPerFrame; ++sample) {
        if (sampleAt(frame + qsizetype(sample) * 4) != left
            || sampleAt(frame + qsizetype(sample) * 4 + 2) != rightSample(sample))
            return GarbledFrame;
    }
    // Undoes leftSample(), so a stored 6 gives frame 5, and so does frame 32005. Values below 1
    // are never written by fillFakeFrame().
    return left < 1 ? GarbledFrame : left - 1;
}

QList<int> fakeFramesOf(const QByteArray &sound)
{
    QList<int> frames;
    // Frames are cut from offset 0, and a shorter rest at the end is left out.
    for (qsizetype at = 0; at + BytesPerFrame <= sound.size(); at += BytesPerFrame)
        frames.append(fakeFrameAt(sound, at));
    return frames;
}

FakeDisc::FakeDisc(Toc toc)
    : m_toc(std::move(toc))
{ }

void FakeDisc::insert(const Toc &toc)
{
    QMutexLocker lock(&m_mutex);
    m_toc = toc;
    // Counts even when the same contents are put in again, so handles notice the change without
    // comparing discs.
    ++m_generation;
}

void FakeDisc::remove()
{
    insert({});
}

Toc FakeDisc::toc(int *generation) const
{
    // Disc and change count are read under one lock, so the pair belongs together even if another
    // thread inserts a disc meanwhile.
    QMutexLocker lock(&m_mutex);
    if (generation)
        *generation = m_generation;
    return m_toc;
}

int FakeDisc::generation() const
{
    QMutexLocker lock(&m_mutex);
    return m_generation;
}

void FakeDisc::setUnreadable(const QSet<int> &frames)
{
    QMutexLocker lock(&m_mutex);
    m_unreadable = frames;
}

bool FakeDisc::isReadable(int frame) const
{
    QMutexLocker lock(&m_mutex);
    return !m_unreadable.contains(frame);
}

void FakeDisc::setSoftDamage(const QSet<int> &frames, int reads)
{
    QMutexLocker lock(&m_mutex);
    m_softDamage = frames;
    m_softDamageReads = reads;
    // Starts the counts afresh, so frames read under an earlier setting get their full number of
    // damaged reads again.
    m_damagedReads.clear();
}

bool FakeDisc::readDamaged(int frame)
{
    QMutexLocker lock(&m_mutex);
    if (!m_softDamage.contains(frame))
        return false;
    // A frame not yet counted starts at 0, and the old count is the one compared: with 2 damaged
    // reads, counts 0 and 1 come back damaged and the third read is good. A negative limit damages
    // every read.
    const int reads = m_damagedReads[frame]++;
    return m_softDamageReads < 0 || reads < m_softDamageReads;
}

void FakeDisc::setReportsErrors(bool reports)
{
    QMutexLocker lock(&m_mutex);
    m_reportsErrors = reports;
}

bool FakeDisc::reportsErrors() const
{
    QMutexLocker lock(&m_mutex);
    return m_reportsErrors;
}

void FakeDisc::setCanEject(bool canEject)
{
    QMutexLocker lock(&m_mutex);
    m_canEject = canEject;
}

bool FakeDisc::canEject() const
{
    QMutexLocker lock(&m_mutex);
    return m_canEject;
}

void FakeDisc::setDriveModel(const QString &model)
{
    QMutexLocker lock(&m_mutex);
    m_driveModel = model;
}

QString FakeDisc::driveModel() const
{
    QMutexLocker lock(&m_mutex);
    return m_driveModel;
}

void FakeDisc::setPollDelay(int ms)
{
    QMutexLocker lock(&m_mutex);
    m_pollDelayMs = ms;
}

void FakeDisc::setReadDelay(int ms)
{
    QMutexLocker lock(&m_mutex);
    m_readDelayMs = ms;
}

void FakeDisc::holdRead(int frame, int count)
{
    QMutexLocker lock(&m_mutex);
    // Raised before the wait, which lets go of the mutex while it sleeps, so another thread can
    // see isReading() turn true.
    ++m_reading;
    waitLocked(m_readDelayMs);
    --m_reading;
    ++m_readsFinished;
    // Keeps the furthest end, not the latest: reading 10 frames from 100 and then 10 from 50
    // leaves 110. It moves before the drive decides whether the read succeeds.
    m_readEnd = std::max(m_readEnd, frame + count);
}

bool FakeDisc::isReading() const
{
    QMutexLocker lock(&m_mutex);
    return m_reading > 0;
}

int FakeDisc::readsFinished() const
{
    QMutexLocker lock(&m_mutex);
    return m_readsFinished;
}

int FakeDisc::readEnd() const
{
    QMutexLocker lock(&m_mutex);
    return m_readEnd;
}

void FakeDisc::holdNextOpen(int ms)
{
    QMutexLocker lock(&m_mutex);
    m_openHoldMs = ms;
}

void FakeDisc::release()
{
    QMutexLocker lock(&m_mutex);
    // Drops a hold that no opening has used yet. Poll and read delays stay set and apply again to
    // later calls.
    m_openHoldMs = 0;
    ++m_releases;
    m_released.wakeAll();
}

void FakeDisc::holdOpen()
{
    QMutexLocker lock(&m_mutex);
    ++m_opening;
    // Takes the hold and clears it before waiting, so only one opening is held, and a hold set
    // during the wait is kept for the next.
    waitLocked(std::exchange(m_openHoldMs, 0));
    --m_opening;
    ++m_opensFinished;
}

void FakeDisc::holdPoll()
{
    QMutexLocker lock(&m_mutex);
    ++m_polling;
    waitLocked(m_pollDelayMs);
    --m_polling;
    ++m_pollsFinished;
}

void FakeDisc::waitLocked(int ms)
{
    const QDeadlineTimer deadline(ms);
    // A wait ends when the count differs from its value at the start, so a stray wake-up does not
    // end it and an earlier release() does not cut it short. The one deadline covers all rounds of
    // the loop, and 0 ms returns at once.
    const int releases = m_releases;
    while (m_releases == releases && !deadline.hasExpired())
        m_released.wait(&m_mutex, deadline);
}

bool FakeDisc::isPolling() const
{
    QMutexLocker lock(&m_mutex);
    return m_polling > 0;
}

bool FakeDisc::isOpening() const
{
    QMutexLocker lock(&m_mutex);
    return m_opening > 0;
}

int FakeDisc::pollsFinished() const
{
    QMutexLocker lock(&m_mutex);
    return m_pollsFinished;
}

int FakeDisc::opensFinished() const
{
    QMutexLocker lock(&m_mutex);
    return m_opensFinished;
}
