// SPDX-License-Identifier: GPL-3.0-or-later
#include "windowdrag.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <utility>

// The window is the QObject parent, so it deletes this object with itself. An empty `systemMove`
// falls back to QWindow::startSystemMove().
WindowDrag::WindowDrag(QWidget *window, SystemMove systemMove)
    : QObject(window)
    , m_window(window)
    , m_systemMove(systemMove ? std::move(systemMove)
                              : SystemMove([](QWindow *w) { return w->startSystemMove(); }))
{ }

void WindowDrag::addHandle(QWidget *handle)
{
    handle->installEventFilter(this);
}

bool WindowDrag::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        pressed(*static_cast<QMouseEvent *>(event));
        break;
    case QEvent::MouseMove:
        moved(*static_cast<QMouseEvent *>(event));
        break;
    case QEvent::MouseButtonRelease:
        // Releasing another button leaves a left-button drag going.
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            m_pressedAt.reset();
            m_following = false;
        }
        break;
    default:
        break;
    }
    // The handle still gets every event: a press that never moves is its click.
    return QObject::eventFilter(watched, event);
}

void WindowDrag::pressed(const QMouseEvent &event)
{
    if (event.button() != Qt::LeftButton)
        return;
    m_pressedAt = event.globalPosition().toPoint();
    // Every later position is this one plus the whole travel, so steps never add up errors: window
    // at (40, 20), pointer from (100, 100) to (130, 110), gives (70, 30).
    m_windowAtPress = m_window->pos();
    m_following = false;
}

void WindowDrag::moved(const QMouseEvent &event)
{
    if (!m_pressedAt || !(event.buttons() & Qt::LeftButton))
        return;
    // Global coordinates, since the handle moves along with the window and local ones would shift
    // under the pointer.
    const QPoint travelled = event.globalPosition().toPoint() - *m_pressedAt;
    if (m_following) {
        m_window->move(m_windowAtPress + travelled);
        return;
    }
    // With a drag distance of 10, a travel of (4, 5) counts 9 and is still a click.
    if (travelled.manhattanLength() < QApplication::startDragDistance())
        return;
    // Null until the native window exists; the drag then moves the widget itself.
    QWindow *window = m_window->windowHandle();
    if (window && m_systemMove(window)) {
        // The window system has the pointer until the button is released.
        m_pressedAt.reset();
        return;
    }
    m_following = true;
    m_window->move(m_windowAtPress + travelled);
}
