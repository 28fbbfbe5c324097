// SPDX-License-Identifier: GPL-3.0-or-later
#include "asidetooltip.h"

#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QToolTip>
#include <QWidget>

#include <algorithm>

namespace {
// Between the window's frame and the tip, so that they do not look joined.
constexpr int Gap = 4;
} // namespace

// Above wins over below, and the top of the screen is the last resort, where the tip may overlap
// the window.
QPoint asideTipPosition(const QRect &frame, QSize tip, const QRect &available, int pointerX)
{
    // The largest x that keeps the tip on screen: 1720 for a 200 wide tip on pixels 0 to 1919. A
    // tip wider than the screen would put this left of the screen's edge, and std::clamp needs
    // ordered bounds, so std::max makes it start at that edge.
    const int right = std::max(available.left(), available.right() + 1 - tip.width());
    const int x = std::clamp(pointerX - tip.width() / 2, available.left(), right);
    const int above = frame.top() - Gap - tip.height();
    if (above >= available.top())
        return {x, above};
    // QRect::bottom() is the last row inside the frame, hence the 1 added here and in the check
    // below.
    const int below = frame.bottom() + 1 + Gap;
    if (below + tip.height() <= available.bottom() + 1)
        return {x, below};
    return {x, available.top()};
}

AsideToolTip::AsideToolTip(QWidget *widget)
    : QObject(widget)
    , m_widget(widget)
    // Input passes through it to whatever lies under it, should the screen leave no room but
    // over the window.
    , m_tip(new QLabel(widget, Qt::ToolTip | Qt::WindowTransparentForInput))
{
    m_tip->setObjectName(QStringLiteral("asideToolTip"));
    m_tip->setPalette(QToolTip::palette());
    m_tip->setFont(QToolTip::font());
    m_tip->setForegroundRole(QPalette::ToolTipText);
    m_tip->setBackgroundRole(QPalette::ToolTipBase);
    m_tip->setAutoFillBackground(true);
    m_tip->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_tip->setMargin(1 + m_tip->style()->pixelMetric(QStyle::PM_ToolTipLabelFrameWidth));
    // From here on the widget's events pass through eventFilter() before the widget gets them.
    widget->installEventFilter(this);
}

bool AsideToolTip::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ToolTip:
        show(static_cast<QHelpEvent *>(event)->globalPos().x());
        return true; // instead of the toolkit's own
    case QEvent::ToolTipChange:
        // Runs show() again at the last pointer position, since this event carries none; a text
        // that became empty hides the tip.
        if (m_tip->isVisible())
            show(m_pointerX);
        break;
    case QEvent::Leave:
    case QEvent::Hide:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // Only hides the tip; the event still goes on to the widget, so a press keeps its effect.
        hide();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void AsideToolTip::show(int pointerX)
{
    m_pointerX = pointerX;
    const QString text = m_widget->toolTip();
    if (text.isEmpty()) {
        hide();
        return;
    }
    m_tip->setText(text);
    // Must come before the move, which places the tip by its new size.
    m_tip->adjustSize();
    const QScreen *screen = m_widget->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    m_tip->move(
        asideTipPosition(m_widget->window()->frameGeometry(), m_tip->size(), available, pointerX));
    m_tip->show();
}

void AsideToolTip::hide()
{
    m_tip->hide();
}
