#pragma once

#include <QString>
#include <QUrl>

/// The user's choices for the title lookup, group `[lookup]` of the settings file:
/// `enabled=false` turns it off, `server=URL` asks another MusicBrainz server.
struct LookupSettings
{
    bool enabled = true;
    QUrl server = QUrl(QStringLiteral("https://musicbrainz.org"));
    bool operator==(const LookupSettings &) const = default;
};

/// The settings in the INI file at `path`; the defaults for whatever it does not say, and for a
/// server that is no http or https address (logged).
LookupSettings readLookupSettings(const QString &path);

/// `$XDG_CONFIG_HOME/spindeck/spindeck.conf` (QStandardPaths::GenericConfigLocation).
QString defaultLookupSettingsPath();
