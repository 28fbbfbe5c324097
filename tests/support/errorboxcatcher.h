// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QTimer>

/// Watches for message boxes while it lives, records what each showed, and closes it with OK, so
/// code that shows an error box runs on without a person.
class ErrorBoxCatcher : public QObject
{
public:
    struct Box
    {
        QMessageBox::Icon icon;
        QString caption;
        QString text;
        QMessageBox::StandardButtons buttons;
    };

    ErrorBoxCatcher()
    {
        connect(&m_timer, &QTimer::timeout, this, &ErrorBoxCatcher::poll);
        m_timer.start(5);
    }

    QList<Box> boxes;

private:
    void poll()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        boxes.append({box->icon(), box->windowTitle(), box->text(), box->standardButtons()});
        if (QAbstractButton *ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->reject();
    }

    QTimer m_timer;
};
