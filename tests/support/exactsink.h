// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtGlobal>

/// A null sink of the test's own on the test sound server that never takes back what it mixed
/// ahead (norewinds=1): it plays what it mixed, so its monitor records to the sample what a
/// listener would hear. A sink that rewinds (a sound card's, the test sink cdsink) takes back
/// what it mixed ahead of a cork and the server puts it back into the stream: the listener hears
/// no seam, but the monitor shows what was mixed before it was taken back, so a pause and resume
/// look off by up to two mixings ahead.
///
/// While it is there, the streams this process opens from then on play into it (PULSE_SINK:
/// libpulse reads it when a connection is made). Unloaded, and PULSE_SINK dropped, at the end:
/// a stream still playing into it then breaks, so end those first.
class ExactSink
{
public:
    static QString name() { return QStringLiteral("cdexact"); }

    ExactSink()
    {
        m_module = QString::fromLatin1(
            pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                      QStringLiteral("sink_name=") + name(), QStringLiteral("rate=44100"),
                      QStringLiteral("channels=2"), QStringLiteral("format=s16le"),
                      QStringLiteral("norewinds=1")})
                .trimmed());
        if (isLoaded())
            qputenv("PULSE_SINK", name().toLatin1());
    }
    ~ExactSink()
    {
        if (!isLoaded())
            return;
        qunsetenv("PULSE_SINK");
        pactl({QStringLiteral("unload-module"), m_module});
    }
    ExactSink(const ExactSink &) = delete;
    ExactSink &operator=(const ExactSink &) = delete;

    bool isLoaded() const { return !m_module.isEmpty(); }

private:
    /// What pactl printed, or nothing when it failed.
    static QByteArray pactl(const QStringList &arguments)
    {
        QProcess process;
        process.start(QStringLiteral("pactl"), arguments);
        if (!process.waitForFinished(5000) || process.exitStatus() != QProcess::NormalExit
            || process.exitCode() != 0)
            return {};
        return process.readAllStandardOutput();
    }

    QString m_module;
};
