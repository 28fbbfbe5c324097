// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "toc.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QWaitCondition>

// What a fake disc's audio frames hold: every sample tells the frame it belongs to, so a test can
// read back from what reached the sound output exactly which frames were played, in which order.

/// What fakeFrameAt() says of a frame of silence (all zero).
inline constexpr int SilentFrame = -1;
/// What fakeFrameAt() says of anything else: a torn frame, or sound mixed from two.
inline constexpr int GarbledFrame = -2;
/// What fakeFrameAt() says of silence that fades in or out at its edges: a frame whose middle half
/// is silent, the rest not.
inline constexpr int FadedFrame = -3;

/// Fills `buffer` (BytesPerFrame bytes) with fake frame `frame`'s sound; frames below 32 000
/// are told apart.
void fillFakeFrame(int frame, char *buffer);
/// The fake frame recorded at `offset` of `sound`: its number, SilentFrame or GarbledFrame.
int fakeFrameAt(const QByteArray &sound, qsizetype offset);
/// Every whole frame of `sound`, as fakeFrameAt() tells it.
QList<int> fakeFramesOf(const QByteArray &sound);

/// The disc in a fake drive, shared by every handle the device opens on it and by the test that
/// changes it. Thread-safe: the device opens and polls on one thread and reads on another.
///
/// The slow drive: a poll delay and a hold on the next open make a drive that keeps the device's
/// watch waiting; release() ends every wait at once, so a test never leaves a thread behind.
class FakeDisc
{
public:
    explicit FakeDisc(Toc toc = {});

    /// Puts `toc` in the drive: a disc change, seen by handles on their next poll.
    void insert(const Toc &toc);
    /// Takes the disc out.
    void remove();
    /// The disc now and the number of changes so far.
    Toc toc(int *generation = nullptr) const;
    int generation() const;

    /// Frames that cannot be read: scratches.
    void setUnreadable(const QSet<int> &frames);
    bool isReadable(int frame) const;
    /// Frames read back with damage the drive's error correction could not mend: a tenth of
    /// their samples (every tenth, from the fourth) come back wrong, flagged in the C2 error
    /// pointers where the drive reports them. On the first `reads` reads of each frame, or on
    /// every read (-1).
    void setSoftDamage(const QSet<int> &frames, int reads = -1);
    /// Whether frame `frame` comes back damaged from the read now being made; counts the read.
    bool readDamaged(int frame);
    /// Whether the drive reports C2 error pointers; it does unless set otherwise.
    void setReportsErrors(bool reports);
    bool reportsErrors() const;

    void setCanEject(bool canEject);
    bool canEject() const;
    /// The model the drive names (CdDrive::model()); empty unless set.
    void setDriveModel(const QString &model);
    QString driveModel() const;

    /// Every poll waits `ms` before it looks.
    void setPollDelay(int ms);
    /// Every read of audio waits `ms` before it answers: a stuck drive.
    void setReadDelay(int ms);
    /// The next opening of the drive waits `ms` before it answers.
    void holdNextOpen(int ms);
    /// Ends every wait now, and makes no further open wait.
    void release();

    /// Called by the fake drive as it opens and as it polls: each waits as set above.
    void holdOpen();
    void holdPoll();
    /// Called by the fake drive as it reads frames [frame, frame + count): waits as set above.
    void holdRead(int frame, int count);

    /// Whether a poll or an open is waiting now, and how many of each have finished.
    bool isPolling() const;
    bool isOpening() const;
    int pollsFinished() const;
    int opensFinished() const;
    /// Whether a read is waiting now, how many reads have finished, and the frame after the
    /// furthest one read (0: none yet).
    bool isReading() const;
    int readsFinished() const;
    int readEnd() const;

private:
    /// Waits `ms` or until release(); the caller holds m_mutex.
    void waitLocked(int ms);

    mutable QMutex m_mutex;
    QWaitCondition m_released;
    Toc m_toc;
    int m_generation = 0;
    QSet<int> m_unreadable;
    QSet<int> m_softDamage;
    int m_softDamageReads = -1;
    QHash<int, int> m_damagedReads; ///< reads of each soft-damaged frame so far
    bool m_reportsErrors = true;
    bool m_canEject = false;
    QString m_driveModel;
    int m_pollDelayMs = 0;
    int m_readDelayMs = 0;
    int m_reading = 0;
    int m_readsFinished = 0;
    int m_readEnd = 0;
    int m_openHoldMs = 0;
    int m_releases = 0;
    int m_polling = 0;
    int m_opening = 0;
    int m_pollsFinished = 0;
    int m_opensFinished = 0;
};
