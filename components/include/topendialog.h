// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

class QWidget;

/// The open-file dialog. execute() runs it modally; when the user confirms a file, its folder
/// becomes the process's current folder and stays so.
class TOpenDialog : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Filter MEMBER m_filter) // "Name|pattern[|Name|pattern...]"
    Q_PROPERTY(QString DefaultExt MEMBER m_defaultExt) // added to a typed name that has none
    Q_PROPERTY(QString FileName READ fileName)

public:
    explicit TOpenDialog(QWidget *owner);

    /// True when the user confirmed a file; false when cancelled.
    bool execute();
    QString fileName() const { return m_fileName; }
    void setFilter(const QString &filter) { m_filter = filter; }
    void setDefaultExt(const QString &extension) { m_defaultExt = extension; }

private:
    QWidget *m_owner;
    QString m_filter;
    QString m_defaultExt;
    QString m_fileName;
};
