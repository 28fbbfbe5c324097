// SPDX-License-Identifier: GPL-3.0-or-later
#include "texecutor.h"

#include <QAbstractEventDispatcher>
#include <QGuiApplication>
#include <QPoint>
#include <QProcess>
#include <QWidget>

namespace {

// Qt's Wayland connection sends the requests it has queued (here: take the window off the
// screen) when the event loop wakes up, which it does not while execute() waits: without this
// the window would often stay on the screen, frozen, for as long as the program runs. Waking
// the loop's listeners sends them without handling any event.
void sendWindowRequests()
{
    if (QGuiApplication::platformName() != QLatin1String("wayland"))
        return;
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
        emit dispatcher->awake();
}

} // namespace

TExecutor::TExecutor(QWidget *owner)
    : QObject(owner)
    , m_owner(owner)
{ }

int TExecutor::execute()
{
    if (!m_wait) {
        // Nobody waits for it, so it must outlive this call; the owner is only ever hidden for
        // as long as we wait.
        return QProcess::startDetached(m_fileName, m_commandLine) ? 0 : 1;
    }

    QProcess process;
    // Like a program started from the desktop: its output goes where ours goes, it reads nothing.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(m_fileName, m_commandLine);
    if (!process.waitForStarted(-1))
        return 1;

    const bool hide = m_hideOwner && m_owner && m_owner->isVisible();
    const QPoint place = hide ? m_owner->pos() : QPoint();
    if (hide) {
        m_owner->hide();
        sendWindowRequests();
    }

    // Deliberately blocks the UI thread: no events are handled until the program ends.
    process.waitForFinished(-1);

    if (hide) {
        m_owner->move(place);
        m_owner->show();
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : 1;
}
