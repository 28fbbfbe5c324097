// SPDX-License-Identifier: GPL-3.0-or-later
#include "timage.h"

#include "picturefile.h"
#include "timageaccessible.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

TImage::TImage(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    TImageAccessible::installFactory();
}

void TImage::click()
{
    emit clicked();
}

void TImage::setPicture(const QImage &picture)
{
    m_picture = picture;
    updatePainted();
}

void TImage::setPictureFile(const QString &fileName)
{
    m_pictureFile = fileName;
    setPicture(readImageByName(fileName));
}

void TImage::setTransparent(bool transparent)
{
    if (m_transparent == transparent)
        return;
    m_transparent = transparent;
    updatePainted();
}

QSize TImage::sizeHint() const
{
    return m_picture.isNull() ? QWidget::sizeHint() : m_picture.size();
}

void TImage::updatePainted()
{
    // A pixmap made from the picture would be a second copy of every pixel, kept for the
    // widget's life; on the raster windows Qt draws into, an image in the window's own format
    // paints as fast.
    m_painted = paintableImage(m_transparent ? keyedOutImage(m_picture) : m_picture);
    update();
}

void TImage::paintEvent(QPaintEvent *)
{
    if (m_painted.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(0, 0, m_painted);
}

void TImage::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        // Let other buttons reach the window, which owns the context menu.
        event->ignore();
        return;
    }
    m_pressed = true;
    event->accept();
}

void TImage::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed) {
        event->ignore();
        return;
    }
    m_pressed = false;
    event->accept();
    if (!rect().contains(event->position().toPoint()))
        return;
    emit clicked();
}

void TImage::keyPressEvent(QKeyEvent *event)
{
    const bool press = event->key() == Qt::Key_Space || event->key() == Qt::Key_Return
        || event->key() == Qt::Key_Enter;
    if (!press || (event->modifiers() & ~Qt::KeypadModifier)) {
        // The window's own keys reach it from whichever key has focus.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // A held key is one press, as a held mouse button is one click.
    if (!event->isAutoRepeat())
        emit clicked();
}

QImage keyedOutImage(const QImage &picture)
{
    QImage keyed = picture.convertToFormat(QImage::Format_ARGB32);
    if (keyed.isNull())
        return keyed;
    const QRgb key = keyed.pixel(0, keyed.height() - 1);
    for (int y = 0; y < keyed.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(keyed.scanLine(y));
        for (int x = 0; x < keyed.width(); ++x) {
            if (line[x] == key)
                line[x] = 0;
        }
    }
    return keyed;
}

QImage paintableImage(const QImage &picture)
{
    switch (picture.format()) {
    case QImage::Format_Invalid:
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return picture;
    default:
        return picture.convertToFormat(
            picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    }
}
