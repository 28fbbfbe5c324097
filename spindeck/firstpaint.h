// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <functional>

class QWidget;

/// Runs a piece of work once `window` has been painted for the first time, from the event loop
/// after that paint: what the first sight of the window does not need waits for it. Deletes
/// itself once done; owned by the window until then.
class FirstPaint : public QObject
{
    Q_OBJECT

public:
    static void then(QWidget *window, std::function<void()> work);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FirstPaint(QWidget *window, std::function<void()> work);

    std::function<void()> m_work;
};
