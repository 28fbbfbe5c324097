// SPDX-License-Identifier: GPL-3.0-or-later
#include "lookupsettings.h"

#include "lookuplog.h"
#include "ownfile.h"

#include <QList>
#include <QStandardPaths>

#include <optional>

namespace {
const QByteArray Group = "lookup";

bool isServerAddress(const QUrl &url)
{
    return url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https")
        && !url.host().isEmpty() && !url.hasQuery() && !url.hasFragment();
}

std::optional<bool> switchValue(const QByteArray &value)
{
    const QByteArray word = value.toLower();
    for (const char *on : {"true", "yes", "on", "1"}) {
        if (word == on)
            return true;
    }
    for (const char *off : {"false", "no", "off", "0"}) {
        if (word == off)
            return false;
    }
    return std::nullopt;
}

// A server the titles do without: empty turns it off quietly, anything else that is no web
// address turns it off with a word in `*warning`.
QUrl optionalServer(const char *key, const QByteArray &value, const char *without, QString *warning)
{
    QUrl url(QString::fromUtf8(value), QUrl::StrictMode);
    if (isServerAddress(url))
        return url;
    if (!value.isEmpty()) {
        *warning = QStringLiteral("%1=%2 is no http or https address: %3")
                       .arg(QLatin1String(key), QString::fromUtf8(value.left(200)),
                           QLatin1String(without));
    }
    return {};
}

// As in Qt's INI files: a value may be quoted, and a semicolon outside quotes starts a comment.
QByteArray valueOf(QByteArray raw)
{
    raw = raw.trimmed();
    if (raw.startsWith('"')) {
        const qsizetype close = raw.indexOf('"', 1);
        return close < 0 ? raw.mid(1) : raw.mid(1, close - 1);
    }
    const qsizetype comment = raw.indexOf(';');
    return (comment < 0 ? raw : raw.left(comment)).trimmed();
}
} // namespace

LookupSettings parseLookupSettings(const QByteArray &ini, QString *warning)
{
    warning->clear();
    std::optional<QByteArray> enabled;
    std::optional<QByteArray> server;
    std::optional<QByteArray> coverArt;
    std::optional<QByteArray> accurateRip;
    QByteArray group;
    for (QByteArray line : ini.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            const qsizetype close = line.indexOf(']');
            group = close < 0 ? QByteArray() : line.mid(1, close - 1).trimmed();
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (group != Group || equals < 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        if (key == "enabled")
            enabled = valueOf(line.mid(equals + 1));
        else if (key == "server")
            server = valueOf(line.mid(equals + 1));
        else if (key == "coverart")
            coverArt = valueOf(line.mid(equals + 1));
        else if (key == "accuraterip")
            accurateRip = valueOf(line.mid(equals + 1));
    }

    LookupSettings settings;
    if (enabled) {
        const std::optional<bool> value = switchValue(*enabled);
        settings.enabled = value.value_or(false);
        if (!value) {
            *warning = QStringLiteral("enabled=%1 is no yes or no: the lookup is off")
                           .arg(QString::fromUtf8(enabled->left(80)));
        }
    }
    if (server && !server->isEmpty()) {
        const QUrl url(QString::fromUtf8(*server), QUrl::StrictMode);
        if (isServerAddress(url)) {
            settings.server = url;
        } else {
            settings.enabled = false;
            settings.server = QUrl();
            *warning = QStringLiteral("server=%1 is no http or https address: the lookup is off")
                           .arg(QString::fromUtf8(server->left(200)));
        }
    }
    if (coverArt)
        settings.coverArt = optionalServer("coverart", *coverArt, "no covers", warning);
    if (accurateRip) {
        settings.accurateRip
            = optionalServer("accuraterip", *accurateRip, "no AccurateRip entries", warning);
    }
    return settings;
}

LookupSettings readLookupSettings(const QString &path)
{
    const OwnFile file = readOwnFile(path, MaxSettingsFileSize);
    switch (file.status) {
    case OwnFile::Absent:
        return {};
    case OwnFile::Read: {
        QString warning;
        LookupSettings settings = parseLookupSettings(file.content, &warning);
        if (!warning.isEmpty())
            qCWarning(lcLookup).noquote() << path << ":" << warning;
        return settings;
    }
    case OwnFile::NotRegular:
    case OwnFile::TooLarge:
    case OwnFile::Failed:
        break;
    }
    qCWarning(lcLookup).noquote()
        << "cannot read the settings" << path
        << ": no regular file of a settings file's size; the lookup is off";
    return {false, QUrl()};
}

QString defaultLookupSettingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/spindeck/spindeck.conf");
}
