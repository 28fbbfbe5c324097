#include "lookupsettings.h"

#include "lookuplog.h"

#include <QSettings>
#include <QStandardPaths>

namespace {
bool isServerAddress(const QUrl &url)
{
    return url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https")
        && !url.host().isEmpty() && !url.hasQuery() && !url.hasFragment();
}
} // namespace

LookupSettings readLookupSettings(const QString &path)
{
    LookupSettings settings;
    QSettings file(path, QSettings::IniFormat);
    file.beginGroup(QStringLiteral("lookup"));
    settings.enabled = file.value(QStringLiteral("enabled"), settings.enabled).toBool();
    const QString server = file.value(QStringLiteral("server")).toString().trimmed();
    if (!server.isEmpty()) {
        const QUrl url(server, QUrl::StrictMode);
        if (isServerAddress(url))
            settings.server = url;
        else
            qCWarning(lcLookup) << "ignoring server" << server << "in" << path
                                << ": not an http or https address";
    }
    return settings;
}

QString defaultLookupSettingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/spindeck/spindeck.conf");
}
