// SPDX-License-Identifier: GPL-3.0-or-later
#include "outputcontrol.h"

#include "audiooutput.h"
#include "devicestate.h"
#include "silentaudiooutput.h"

#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcOutput, "spindeck.output", QtWarningMsg)

namespace {
constexpr qint64 NsPerMs = 1'000'000;
}

OutputControl::OutputControl(DeviceParts::MakeOutput makeOutput, std::function<void()> wakeUp,
    std::function<void(const QString &)> trouble, DeviceParts::Clock now)
    : m_makeOutput(std::move(makeOutput))
    , m_wakeUp(std::move(wakeUp))
    , m_trouble(std::move(trouble))
    , m_now(now ? std::move(now) : DeviceParts::Clock(&steadyNanoseconds))
    , m_sinceNs(m_now())
{
    m_patience.setSingleShot(true);
    m_patience.callOnTimeout([this] { m_wakeUp(); });
}

OutputControl::~OutputControl()
{
    stop();
}

AudioOutput *OutputControl::current() const
{
    if (m_state == State::Silent || m_state == State::ServerBack)
        return m_silent.get();
    return m_server.get();
}

void OutputControl::enter(State state)
{
    m_state = state;
    m_sinceNs = m_now();
    if (state == State::Server)
        m_warned = false; // the next silent stretch is news again
}

qint64 OutputControl::inStateMs() const
{
    return (m_now() - m_sinceNs) / NsPerMs;
}

void OutputControl::start()
{
    stop();
    m_written = 0;
    switch (m_state) {
    case State::ServerBack:
        // The server answered while the disc played silently: its fresh stream takes over.
        enter(State::Server);
        return;
    case State::Silent:
        // The server is being looked for in the background, or not yet again: a seek must not
        // wait for it.
        if (m_server || inStateMs() < RetryMs) {
            m_silent->start();
            return;
        }
        enter(State::Connecting); // time to look again, and the engine waits as at first
        break;
    case State::Connecting:
    case State::Server:
        break;
    }
    if (!startServer())
        fallBack(m_startError);
}

bool OutputControl::startServer()
{
    if (!m_server || m_server->failed()) {
        m_server = m_makeOutput();
        m_server->setWakeUp(m_wakeUp);
        if (!m_title.isEmpty())
            m_server->setStreamTitle(m_title);
    }
    if (!m_server->start()) {
        m_startError = m_server->errorString();
        m_server.reset();
        return false;
    }
    if (m_state == State::Silent)
        return true; // looked for in the background
    if (m_server->ready()) {
        enter(State::Server);
    } else {
        // A start again while connecting (a seek) keeps the patience already spent.
        if (m_state != State::Connecting)
            enter(State::Connecting);
        m_patience.start(int(std::max<qint64>(0, ConnectPatienceMs - inStateMs())));
    }
    return true;
}

void OutputControl::fallBack(const QString &why)
{
    if (!m_warned)
        qCWarning(lcOutput) << "playing silently:" << why;
    m_warned = true;
    m_trouble(why);
    m_patience.stop();
    if (m_server && m_server->failed())
        m_server.reset();
    if (!m_silent) {
        m_silent = std::make_unique<SilentAudioOutput>();
        m_silent->setWakeUp(m_wakeUp);
    }
    m_silent->start();
    enter(State::Silent);
}

void OutputControl::lookForServer()
{
    if (m_server && m_server->failed()) {
        m_server.reset();
        enter(State::Silent); // found missing again: the next look is a while away
    }
    if (!m_server && inStateMs() >= RetryMs && !startServer())
        enter(State::Silent);
    if (m_server && m_server->ready()) {
        m_patience.stop();
        enter(State::ServerBack);
    }
}

bool OutputControl::needsRestart()
{
    switch (m_state) {
    case State::Connecting:
        if (m_server && m_server->failed())
            fallBack(m_server->errorString());
        else if (m_server && m_server->ready())
            enter(State::Server);
        else if (inStateMs() >= ConnectPatienceMs)
            fallBack(QStringLiteral("The sound server did not answer"));
        return false;
    case State::Server:
        if (!m_server || !m_server->failed())
            return false;
        if (m_written == 0) {
            // Nothing of the stream was heard: the silent clock goes on for it.
            fallBack(m_server->errorString());
            return false;
        }
        qCWarning(lcOutput) << "sound output failed:" << m_server->errorString();
        m_trouble(m_server->errorString());
        return true;
    case State::Silent:
        lookForServer();
        return m_state == State::ServerBack;
    case State::ServerBack:
        return true;
    }
    return false;
}

qint64 OutputControl::write(const char *data, qint64 size)
{
    AudioOutput *output = current();
    if (!output)
        return 0;
    const qint64 written = output->write(data, size);
    if (output == m_server.get())
        m_written += written;
    return written;
}

qint64 OutputControl::queuedBytes() const
{
    const AudioOutput *output = current();
    return output ? output->queuedBytes() : 0;
}

void OutputControl::suspend()
{
    if (AudioOutput *output = current())
        output->suspend();
}

bool OutputControl::resume()
{
    AudioOutput *output = current();
    return output && output->resume();
}

void OutputControl::stop()
{
    m_patience.stop();
    // A server being connected to in the background while silent keeps connecting.
    if (AudioOutput *output = current())
        output->stop();
}

void OutputControl::setStreamTitle(const QString &title)
{
    m_title = title;
    if (m_server)
        m_server->setStreamTitle(title);
}
