// SPDX-License-Identifier: GPL-3.0-or-later
#include "sinkrecorder.h"

#include <QDeadlineTimer>
#include <QTest>

namespace {
// Captures a sink's monitor by running parec as a child process and gathering its raw output in
// one growing buffer. A signal handler appends the data as events are processed, so start() waits
// in a loop that keeps them running, and last() returns what has arrived so far.
constexpr qsizetype BytesPerMs = 44100 * 4 / 1000;
} // namespace

SinkRecorder::SinkRecorder(QObject *parent)
    : QObject(parent)
{
    connect(&m_process, &QProcess::readyReadStandardOutput, this,
        [this] { m_data += m_process.readAllStandardOutput(); });
}

SinkRecorder::~SinkRecorder()
{
    stop();
}

bool SinkRecorder::sinkAvailable()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"),
        {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")});
    if (!pactl.waitForFinished(5000) || pactl.exitCode() != 0)
        return false;
    return pactl.readAllStandardOutput().contains(defaultSink().toLatin1());
}

bool SinkRecorder::start(const QString &sink)
{
    m_process.start(QStringLiteral("parec"),
        {QStringLiteral("--latency-msec=10"), QStringLiteral("-d"),
            sink + QStringLiteral(".monitor"), QStringLiteral("--format=s16le"),
            QStringLiteral("--rate=44100"), QStringLiteral("--channels=2"),
            QStringLiteral("--raw")});
    if (!m_process.waitForStarted(5000))
        return false;
    QDeadlineTimer deadline(10000);
    // 50 ms are 50 * 176 = 8800 bytes; a started process alone does not prove that sound flows.
    while (m_data.size() < 50 * BytesPerMs && !deadline.hasExpired())
        QTest::qWait(10);
    return m_data.size() >= 50 * BytesPerMs;
}

void SinkRecorder::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(3000))
        m_process.kill();
    m_process.waitForFinished(3000);
}

QByteArray SinkRecorder::last(int ms) const
{
    const qsizetype bytes = qsizetype(ms) * BytesPerMs;
    const qsizetype from = std::max<qsizetype>(0, m_data.size() - bytes);
    // Rounding down to a multiple of 4 starts on a whole frame, so left and right stay in place:
    // 1002 becomes 1000.
    return m_data.mid(from / 4 * 4);
}
