// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

/// Ends the player on SIGTERM, SIGINT and SIGHUP the way its Close does: the signal's handler
/// only writes into a pipe, and the event loop, reading it, runs `quit` (the window's close), so
/// that the disc stops and the lookup program is ended on the way out as after a click. Once a
/// signal was seen, the next one ends the program at once: a close that hangs cannot keep it
/// alive.
///
/// One at a time; lives on the UI thread. Destroyed, it gives the signals back their former
/// handling.
class QuitSignals : public QObject
{
    Q_OBJECT

public:
    explicit QuitSignals(std::function<void()> quit, QObject *parent = nullptr);
    ~QuitSignals() override;
    QuitSignals(const QuitSignals &) = delete;
    QuitSignals &operator=(const QuitSignals &) = delete;

private:
    void readSignal();

    std::function<void()> m_quit;
    int m_pipe[2] = {-1, -1};
    QSocketNotifier *m_notifier = nullptr;
};
