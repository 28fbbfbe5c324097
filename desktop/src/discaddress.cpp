// SPDX-License-Identifier: GPL-3.0-or-later
#include "discaddress.h"

#include "localpath.h"

#include <algorithm>

namespace {

// Plain character tests rather than regular expressions: this runs before the window shows, and
// the first regular expression costs the start a compiler's worth of time and memory.
bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

/// A device node's name as the desktop gives it: letters, digits, "_" and "-", at least one.
bool isDeviceName(const QString &name)
{
    return !name.isEmpty() && std::all_of(name.cbegin(), name.cend(), [](QChar c) {
        return isAsciiLetter(c) || isAsciiDigit(c) || c == u'_' || c == u'-';
    });
}

/// The length of the scheme that starts `argument` (a letter, then letters, digits, "+", "."
/// or "-") when a colon follows it; 0 when there is none.
qsizetype schemeLength(const QString &argument)
{
    if (argument.isEmpty() || !isAsciiLetter(argument.front()))
        return 0;
    for (qsizetype i = 1; i < argument.size(); ++i) {
        const QChar c = argument.at(i);
        if (c == u':')
            return i;
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != u'+' && c != u'.' && c != u'-')
            return 0;
    }
    return 0;
}

/// The value of a hexadecimal digit, -1 for any other character.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/// `encoded`'s %XX escapes decoded to the bytes they stand for; nothing when an escape is not two
/// hexadecimal digits or stands for NUL, which no file name holds.
std::optional<QByteArray> percentDecoded(const QByteArray &encoded)
{
    QByteArray bytes;
    bytes.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            bytes += encoded[i];
            continue;
        }
        const int high = i + 1 < encoded.size() ? hexDigit(encoded[i + 1]) : -1;
        const int low = i + 2 < encoded.size() ? hexDigit(encoded[i + 2]) : -1;
        if (high < 0 || low < 0 || (high == 0 && low == 0))
            return std::nullopt;
        bytes += char(high * 16 + low);
        i += 2;
    }
    return bytes;
}

/// The file name an address's path part stands for: absolute, and free of a query or fragment,
/// which a file address has no use for and would otherwise be taken for part of the name.
std::optional<QString> pathFromAddress(const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char('?'))
        || path.contains(QLatin1Char('#')))
        return std::nullopt;
    const std::optional<QByteArray> bytes = percentDecoded(localPath(path));
    if (!bytes)
        return std::nullopt;
    return pathFromLocal(*bytes);
}

std::optional<QString> fileAddress(const QString &rest)
{
    if (!rest.startsWith(QLatin1String("//")))
        return pathFromAddress(rest); // file:/PATH
    const qsizetype slash = rest.indexOf(QLatin1Char('/'), 2);
    if (slash < 0)
        return std::nullopt;
    const QStringView host = QStringView(rest).sliced(2, slash - 2);
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        return std::nullopt; // another machine's file
    return pathFromAddress(rest.sliced(slash));
}

std::optional<QString> cddaAddress(const QString &rest)
{
    if (!rest.startsWith(QLatin1String("//")))
        return std::nullopt;
    const qsizetype slash = rest.indexOf(QLatin1Char('/'), 2);
    const QString name = rest.sliced(2, (slash < 0 ? rest.size() : slash) - 2);
    const QString path = slash < 0 ? QString() : rest.sliced(slash);
    if (name.isEmpty()) {
        if (path.isEmpty() || path == QLatin1String("/"))
            return QString(); // a CD, wherever it is: the default drive
        return pathFromAddress(path);
    }
    // The desktop names a drive by its device node's name; a path there must not climb out of
    // /dev.
    if (!isDeviceName(name) || !(path.isEmpty() || path == QLatin1String("/")))
        return std::nullopt;
    return QStringLiteral("/dev/") + name;
}

} // namespace

std::optional<QString> discFromAddress(const QString &argument)
{
    // An address starts with a scheme and a colon; a plain file name may hold a colon too, so
    // only the two schemes the player takes, or anything with "://", count as addresses.
    const qsizetype scheme = schemeLength(argument);
    if (scheme == 0)
        return argument;
    const QString name = argument.first(scheme).toLower();
    const QString rest = argument.sliced(scheme + 1);
    if (name == QLatin1String("file"))
        return fileAddress(rest);
    if (name == QLatin1String("cdda"))
        return cddaAddress(rest);
    if (rest.startsWith(QLatin1String("//")))
        return std::nullopt;
    return argument;
}

QString handoverAddress(const QString &driveOrImage, const QString &currentFolder)
{
    if (driveOrImage.isEmpty())
        return {};
    QString path = driveOrImage;
    if (!path.startsWith(QLatin1Char('/')))
        path = currentFolder + QLatin1Char('/') + path;
    return QStringLiteral("file://")
        + QString::fromLatin1(localPath(path).toPercentEncoding(QByteArrayLiteral("/")));
}
