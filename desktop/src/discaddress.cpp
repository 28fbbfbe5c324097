#include "discaddress.h"

#include "localpath.h"

#include <QRegularExpression>

namespace {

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
    static const QRegularExpression deviceName(QStringLiteral("^[A-Za-z0-9_-]+$"));
    if (!deviceName.match(name).hasMatch() || !(path.isEmpty() || path == QLatin1String("/")))
        return std::nullopt;
    return QStringLiteral("/dev/") + name;
}

} // namespace

std::optional<QString> discFromAddress(const QString &argument)
{
    // An address starts with a scheme and a colon; a plain file name may hold a colon too, so
    // only the two schemes the player takes, or anything with "://", count as addresses.
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):"));
    const QRegularExpressionMatch match = scheme.match(argument);
    if (!match.hasMatch())
        return argument;
    const QString name = match.captured(1).toLower();
    const QString rest = argument.sliced(match.capturedLength());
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
