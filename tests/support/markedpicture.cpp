// SPDX-License-Identifier: GPL-3.0-or-later
#include "markedpicture.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

// Fills an image with one colour and encodes it into memory, handing the marker to the writer as
// the text "Comment", read as Latin-1 so that each byte becomes one character.
QByteArray markedPicture(const QSize &size, const char *format, const QByteArray &marker)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setText(QStringLiteral("Comment"), QString::fromLatin1(marker));
    return writer.write(image) ? bytes : QByteArray();
}
