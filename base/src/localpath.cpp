// SPDX-License-Identifier: GPL-3.0-or-later
#include "localpath.h"

#include "error.h"
#include "showntext.h"

#include <climits>

static_assert(MaxNameBytes == PATH_MAX - 1, "the system's PATH_MAX");

namespace {

constexpr char16_t StandInBase = 0xDC00;

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

/// The length of the valid UTF-8 sequence at the start of `bytes`, and its code point; 0 when the
/// first byte does not start one (overlong forms, surrogates and values past U+10FFFF are not).
int utf8Sequence(QByteArrayView bytes, char32_t *codePoint)
{
    const auto lead = static_cast<unsigned char>(bytes[0]);
    int length = 0;
    char32_t value = 0;
    char32_t smallest = 0;
    if (lead < 0x80) {
        *codePoint = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, smallest = 0x10000;
    } else {
        return 0;
    }
    if (bytes.size() < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (!isContinuation(byte))
            return 0;
        value = (value << 6) | (byte & 0x3F);
    }
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *codePoint = value;
    return length;
}

bool isStandIn(char16_t unit)
{
    return unit >= StandInBase + 0x80 && unit <= StandInBase + 0xFF;
}

} // namespace

QString pathFromLocal(QByteArrayView bytes)
{
    QString path;
    path.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        char32_t codePoint = 0;
        const int length = utf8Sequence(bytes.sliced(i), &codePoint);
        if (length == 0) {
            path.append(QChar(char16_t(StandInBase + static_cast<unsigned char>(bytes[i]))));
            ++i;
            continue;
        }
        path.append(QString::fromUcs4(&codePoint, 1));
        i += length;
    }
    return path;
}

QByteArray localPath(const QString &path)
{
    QByteArray bytes;
    bytes.reserve(path.size());
    qsizetype start = 0; // the run of plain text not yet encoded
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t unit = path.at(i).unicode();
        if (!isStandIn(unit))
            continue;
        bytes += QStringView(path).sliced(start, i - start).toUtf8();
        bytes += char(unit - StandInBase);
        start = i + 1;
    }
    bytes += QStringView(path).sliced(start).toUtf8();
    return bytes;
}

QString displayPath(const QString &path)
{
    QString shown = path;
    for (QChar &c : shown) {
        if (isStandIn(c.unicode()))
            c = QChar(char16_t(c.unicode() - StandInBase)); // the byte read as Latin-1
    }
    return shown;
}

void checkNameLength(const QString &name)
{
    // Counted as the bytes handed to the system; a UTF-16 unit makes at most three of them, so a
    // name this short is short enough without encoding it.
    if (name.size() * 3 <= MaxNameBytes)
        return;
    const qsizetype bytes = localPath(name).size();
    if (bytes <= MaxNameBytes)
        return;
    constexpr qsizetype ShownStart = 60;
    throw Error(QStringLiteral("The name is too long (%1 bytes, at most %2): %3")
                    .arg(bytes)
                    .arg(MaxNameBytes)
                    .arg(shownText(displayPath(name.left(ShownStart + 1)), ShownStart)));
}
