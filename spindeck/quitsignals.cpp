// SPDX-License-Identifier: GPL-3.0-or-later
#include "quitsignals.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr std::array Handled {SIGTERM, SIGINT, SIGHUP};

// Written by the handler, which may run on any thread: a plain int, set before the handler is
// installed and cleared after it is gone.
volatile std::sig_atomic_t writeEnd = -1;
std::array<struct sigaction, Handled.size()> formerActions {};

void onSignal(int signal)
{
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // Only async-signal-safe calls here. A full pipe already holds a signal to read.
    [[maybe_unused]] const ssize_t written = ::write(writeEnd, &number, 1);
    errno = savedErrno;
}

void setAction(int signal, void (*handler)(int), struct sigaction *former = nullptr)
{
    struct sigaction action
    {
    };
    action.sa_handler = handler;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, former);
}
} // namespace

QuitSignals::QuitSignals(std::function<void()> quit, QObject *parent)
    : QObject(parent)
    , m_quit(std::move(quit))
{
    // Close-on-exec: the programs the player starts get neither end.
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_pipe[0] = m_pipe[1] = -1;
        return;
    }
    writeEnd = m_pipe[1];
    m_notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::readSignal);
    for (std::size_t i = 0; i < Handled.size(); ++i)
        setAction(Handled.at(i), onSignal, &formerActions.at(i));
}

QuitSignals::~QuitSignals()
{
    if (m_pipe[0] < 0)
        return;
    for (std::size_t i = 0; i < Handled.size(); ++i)
        ::sigaction(Handled.at(i), &formerActions.at(i), nullptr);
    writeEnd = -1;
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
}

void QuitSignals::readSignal()
{
    unsigned char number = 0;
    if (::read(m_pipe[0], &number, 1) != 1)
        return;
    // Asked once; asked again, the program ends there and then.
    for (const int signal : Handled)
        setAction(signal, SIG_DFL);
    m_notifier->setEnabled(false);
    m_quit();
}
