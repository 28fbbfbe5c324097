// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audiooutput.h"

#include <memory>

class FakeOutputControl;

/// A sound output that plays nothing and records everything: each start() begins a stream in
/// the FakeOutputControl it was made with, which holds what was written and moves the play head.
/// Like the real output, it forgets a broken stream once stopped.
class FakeAudioOutput : public AudioOutput
{
public:
    explicit FakeAudioOutput(std::shared_ptr<FakeOutputControl> control);
    ~FakeAudioOutput() override;

    /// Fails as the control says, or while the control's start hangs, succeeds without ever
    /// getting ready, as a sound server that takes the connection and never answers.
    bool start() override;
    bool ready() const override { return !m_hanging; }
    qint64 write(const char *data, qint64 size) override;
    qint64 queuedBytes() const override;
    void suspend() override;
    bool resume() override;
    void stop() override;
    bool failed() const override;
    QString errorString() const override;

    /// Wakes the engine, as a sound server asking for more would.
    void wake() const { wakeUp(); }

private:
    std::shared_ptr<FakeOutputControl> m_control;
    int m_stream = -1;
    bool m_hanging = false;
    QString m_startError;
};
