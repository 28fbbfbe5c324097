// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPoint>

#include <functional>
#include <optional>

class QMouseEvent;
class QWidget;
class QWindow;

/// Moves a window when it is dragged by one of its handles (the parts of it that are not keys):
/// a left press on a handle and a move beyond the desktop's drag distance.
///
/// The window system moves it where it can (QWindow::startSystemMove(): the compositor's own
/// move on Wayland, where a program cannot place its window, the window manager's on X11);
/// where it cannot (an X server without a window manager), the window follows the pointer.
/// Presses, clicks and releases still reach the handles as before: a press that does not move
/// stays a click.
class WindowDrag : public QObject
{
    Q_OBJECT

public:
    /// Asks the window system to move `window` with the pointer; false when it cannot.
    using SystemMove = std::function<bool(QWindow *window)>;

    /// `window`: the top-level widget to move, which owns this. `systemMove`: how the window
    /// system is asked; QWindow::startSystemMove() when empty.
    explicit WindowDrag(QWidget *window, SystemMove systemMove = {});

    /// Lets the window be dragged by `handle`, a widget inside it.
    void addHandle(QWidget *handle);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void pressed(const QMouseEvent &event);
    void moved(const QMouseEvent &event);

    QWidget *m_window;
    SystemMove m_systemMove;
    std::optional<QPoint> m_pressedAt; // global pointer position of the left press
    QPoint m_windowAtPress;
    bool m_following = false; // the window follows the pointer itself
};
