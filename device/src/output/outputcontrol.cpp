#include "outputcontrol.h"

#include "audiooutput.h"
#include "silentaudiooutput.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcOutput, "spindeck.output", QtWarningMsg)

OutputControl::OutputControl(DeviceParts::MakeOutput makeOutput, std::function<void()> wakeUp,
    std::function<void(const QString &)> trouble)
    : m_makeOutput(std::move(makeOutput))
    , m_wakeUp(std::move(wakeUp))
    , m_trouble(std::move(trouble))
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
    if (m_silentNow)
        return m_silent.get();
    return m_server.get();
}

void OutputControl::start()
{
    stop();
    m_written = 0;
    if (m_serverBack) {
        // The server answered while the disc played silently: its fresh stream takes over.
        m_serverBack = false;
        m_silentNow = false;
        m_silentSince.invalidate();
        return;
    }
    if (m_silentNow && (m_server || m_silentSince.elapsed() < RetryMs)) {
        // The server is being looked for in the background: a seek must not wait for it.
        m_silent->start();
        return;
    }
    m_silentNow = false;
    if (!startServer()) {
        const QString why = m_server->errorString();
        m_server.reset();
        fallBack(why);
    }
}

bool OutputControl::startServer()
{
    if (!m_server || m_server->failed()) {
        m_server = m_makeOutput();
        m_server->setWakeUp(m_wakeUp);
        if (!m_title.isEmpty())
            m_server->setStreamTitle(m_title);
    }
    if (!m_server->start())
        return false;
    if (!m_server->ready()) {
        m_connecting.start();
        m_patience.start(ConnectPatienceMs);
    }
    return true;
}

void OutputControl::fallBack(const QString &why)
{
    if (!m_silentSince.isValid())
        qCWarning(lcOutput) << "playing silently:" << why;
    m_trouble(why);
    m_silentSince.start();
    m_patience.stop();
    if (m_server && m_server->failed())
        m_server.reset();
    if (!m_silent) {
        m_silent = std::make_unique<SilentAudioOutput>();
        m_silent->setWakeUp(m_wakeUp);
    }
    m_silent->start();
    m_silentNow = true;
}

bool OutputControl::needsRestart()
{
    if (!m_silentNow) {
        if (!m_server)
            return false;
        if (m_server->failed()) {
            const QString why = m_server->errorString();
            if (m_written == 0) {
                fallBack(why); // nothing of the stream was heard: the silent clock goes on for it
                return false;
            }
            qCWarning(lcOutput) << "sound output failed:" << why;
            m_trouble(why);
            return true;
        }
        if (!m_server->ready() && m_connecting.isValid()
            && m_connecting.elapsed() >= ConnectPatienceMs)
            fallBack(QStringLiteral("The sound server did not answer"));
        return false;
    }
    if (m_serverBack)
        return true;
    if (m_server && m_server->failed()) {
        m_server.reset();
        m_silentSince.start();
    }
    if (!m_server && m_silentSince.elapsed() >= RetryMs) {
        if (!startServer()) {
            m_server.reset();
            m_silentSince.start();
        }
    }
    if (m_server && m_server->ready()) {
        m_patience.stop();
        m_serverBack = true;
    }
    return m_serverBack;
}

qint64 OutputControl::write(const char *data, qint64 size)
{
    AudioOutput *output = current();
    if (!output)
        return 0;
    const qint64 written = output->write(data, size);
    if (!m_silentNow)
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
    // A server being connected to in the background keeps connecting.
    if (m_silentNow) {
        if (m_silent)
            m_silent->stop();
    } else if (m_server) {
        m_server->stop();
    }
}

bool OutputControl::isSilent() const
{
    return m_silentNow;
}

void OutputControl::setStreamTitle(const QString &title)
{
    m_title = title;
    if (m_server)
        m_server->setStreamTitle(title);
}
