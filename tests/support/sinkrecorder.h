// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "testservices.h"

#include <QByteArray>
#include <QObject>
#include <QProcess>

/// Records what a null sink of the test sound server plays, through parec on its monitor.
class SinkRecorder : public QObject
{
    Q_OBJECT

public:
    explicit SinkRecorder(QObject *parent = nullptr);
    ~SinkRecorder() override;

    /// Whether a sound server with the test sink is reachable.
    static bool sinkAvailable();

    /// The sink the test sound server plays into unless told otherwise.
    static QString defaultSink() { return QStringLiteral("cdsink"); }

    /// Starts recording `sink` and returns once sound data flows (an idle sink sleeps until
    /// asked).
    bool start(const QString &sink = defaultSink());
    void stop();

    /// The last `ms` milliseconds recorded (16-bit stereo, 44.1 kHz).
    QByteArray last(int ms) const;
    /// Everything recorded since `byteOffset`.
    QByteArray since(qsizetype byteOffset) const { return m_data.mid(byteOffset); }
    qsizetype size() const { return m_data.size(); }

private:
    QProcess m_process;
    QByteArray m_data;
};

/// Ends the current test function when the test sink is missing (see REQUIRE_TEST_SERVICE).
#define REQUIRE_TEST_SINK()                                                                        \
    REQUIRE_TEST_SERVICE(                                                                          \
        SinkRecorder::sinkAvailable(), QStringLiteral("the sound server's sink cdsink"))
