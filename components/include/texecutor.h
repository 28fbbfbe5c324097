// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;

/// Starts a program, by default hiding its owner window and waiting for the program to end.
///
/// With Wait (the default) execute() blocks the calling (UI) thread until the program ends: no
/// events are handled meanwhile. With HideOwner (the default) the owner window is hidden once the
/// program has started and shown again at its old place when it has ended. Without Wait the
/// program is started on its own and the owner is left alone.
class TExecutor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString FileName MEMBER m_fileName)
    Q_PROPERTY(QStringList CommandLine MEMBER m_commandLine)
    Q_PROPERTY(bool HideOwner MEMBER m_hideOwner)
    Q_PROPERTY(bool Wait MEMBER m_wait)

public:
    explicit TExecutor(QWidget *owner);

    void setFileName(const QString &fileName) { m_fileName = fileName; }
    void setCommandLine(const QStringList &arguments) { m_commandLine = arguments; }

    /// Starts FileName with CommandLine (never through a shell). Returns the program's exit code
    /// (1 when it crashed; 0 when not waited for), or 1 when it cannot be started, in which case
    /// the owner is left as it was.
    int execute();

private:
    QWidget *m_owner;
    QString m_fileName;
    QStringList m_commandLine;
    bool m_hideOwner = true;
    bool m_wait = true;
};
