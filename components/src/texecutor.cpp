#include "texecutor.h"

#include <QPoint>
#include <QProcess>
#include <QWidget>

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
    if (hide)
        m_owner->hide();

    // Deliberately blocks the UI thread: no events are handled until the program ends.
    process.waitForFinished(-1);

    if (hide) {
        m_owner->move(place);
        m_owner->show();
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : 1;
}
