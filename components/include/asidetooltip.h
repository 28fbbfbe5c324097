// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

class QLabel;
class QWidget;

/// Shows a widget's tooltip beside its window, above it or else below it, never over it, and
/// lets every click through to what lies under it. The toolkit's own tooltip opens under the
/// pointer: over a display just above a row of keys it would cover the keys and take the click
/// meant for the first of them.
///
/// The tip shows the widget's toolTip (plain text, or markup as QToolTip takes it) when the
/// pointer rests on the widget, follows changes to it, and hides when the pointer leaves, a
/// button is pressed, or the widget hides. Owned by the widget.
class AsideToolTip : public QObject
{
    Q_OBJECT

public:
    explicit AsideToolTip(QWidget *widget);

    /// The tip's own window (for tests and assistive technology); hidden while not shown.
    QLabel *tip() const { return m_tip; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void show(int pointerX);
    void hide();

    QWidget *m_widget;
    QLabel *m_tip;
    int m_pointerX = 0;
};

/// Where a tip of `tip` size goes beside a window whose frame is `frame`, on the screen's
/// `available` area: just above the frame when it fits there, else just below, else at the top
/// of the screen; centred on `pointerX` as far as the screen allows.
QPoint asideTipPosition(const QRect &frame, QSize tip, const QRect &available, int pointerX);
