// SPDX-License-Identifier: GPL-3.0-or-later
#include "urlcomps.h"

#include "turllabelaccessible.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QUrl>

// Turns a QLabel into a link: the constructor sets the look and registers the accessible
// interface, and a left click or an activating key ends in click(), which hands the URL to the
// desktop.
TURLLabel::TURLLabel(QWidget *parent)
    : QLabel(parent)
{
    QPalette linkPalette = palette();
    linkPalette.setColor(QPalette::WindowText, Qt::blue);
    setPalette(linkPalette);
    QFont linkFont = font();
    linkFont.setUnderline(true);
    setFont(linkFont);
    setCursor(Qt::PointingHandCursor);
    TURLLabelAccessible::installFactory();
}

void TURLLabel::click()
{
    // Silent on failure: an address the desktop cannot open is no error of this program.
    QDesktopServices::openUrl(QUrl(m_url));
}

void TURLLabel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        // Other buttons belong to the window (its context menu, for one).
        event->ignore();
        return;
    }
    m_pressed = true;
    event->accept();
}

void TURLLabel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed) {
        event->ignore();
        return;
    }
    m_pressed = false;
    event->accept();
    // The label still gets the release after a drag off it, so letting go outside cancels the
    // click.
    if (rect().contains(event->position().toPoint()))
        click();
}

void TURLLabel::keyPressEvent(QKeyEvent *event)
{
    const bool press = event->key() == Qt::Key_Space || event->key() == Qt::Key_Return
        || event->key() == Qt::Key_Enter;
    // Keypad Enter carries KeypadModifier, so that one is masked out; Ctrl+Return, say, goes to
    // QLabel.
    if (!press || (event->modifiers() & ~Qt::KeypadModifier)) {
        QLabel::keyPressEvent(event);
        return;
    }
    event->accept();
    // Repeats are consumed too, but a held key opens the address just once.
    if (!event->isAutoRepeat())
        click();
}
