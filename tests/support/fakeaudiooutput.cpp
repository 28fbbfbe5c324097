// SPDX-License-Identifier: GPL-3.0-or-later
#include "fakeaudiooutput.h"

#include "fakeoutputcontrol.h"

// Passes each sound-output call on to the shared control, under the index of the stream that
// start() opened. The index is -1 while no stream is open, and write() and queuedBytes() then
// answer 0 without asking the control. The output registers with the control for as long as it
// lives.
FakeAudioOutput::FakeAudioOutput(std::shared_ptr<FakeOutputControl> control)
    : m_control(std::move(control))
{
    m_control->attach(this);
}

FakeAudioOutput::~FakeAudioOutput()
{
    m_control->detach(this);
}

bool FakeAudioOutput::start()
{
    // Ends the earlier stream first, so a restart gets a new index and the old recording stays
    // apart.
    stop();
    m_hanging = m_control->startHangs();
    m_stream = m_hanging ? -1 : m_control->startStream(this);
    m_startError = m_stream < 0 ? QStringLiteral("No sound server (fake)") : QString();
    return m_stream >= 0;
}

qint64 FakeAudioOutput::write(const char *data, qint64 size)
{
    return m_stream < 0 ? 0 : m_control->write(m_stream, data, size);
}

qint64 FakeAudioOutput::queuedBytes() const
{
    return m_stream < 0 ? 0 : m_control->queuedBytes(m_stream);
}

void FakeAudioOutput::suspend()
{
    if (m_stream >= 0)
        m_control->suspend(m_stream);
}

bool FakeAudioOutput::resume()
{
    return m_hanging || (m_stream >= 0 && m_control->resume(m_stream));
}

void FakeAudioOutput::stop()
{
    if (m_stream >= 0)
        m_control->stop(m_stream);
    m_stream = -1;
    m_hanging = false;
}

bool FakeAudioOutput::failed() const
{
    return m_stream >= 0 && m_control->failed(m_stream);
}

QString FakeAudioOutput::errorString() const
{
    // A break in the running stream comes before m_startError, which is empty after a successful
    // start.
    return failed() ? QStringLiteral("The sound server went away (fake)") : m_startError;
}
