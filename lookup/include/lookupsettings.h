// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

/// The user's choices for the title lookup, group `[lookup]` of the settings file:
/// `enabled=false` turns it off, `server=URL` asks another MusicBrainz server, `coverart=URL`
/// another cover archive (an empty address: no covers), `accuraterip=URL` another AccurateRip
/// server (an empty address: no AccurateRip entries).
struct LookupSettings
{
    bool enabled = true;
    QUrl server = QUrl(QStringLiteral("https://musicbrainz.org"));
    QUrl coverArt = QUrl(QStringLiteral("https://coverartarchive.org"));
    QUrl accurateRip = QUrl(QStringLiteral("http://www.accuraterip.com"));
    bool operator==(const LookupSettings &) const = default;
};

/// The largest settings file read; a larger one is no settings file of ours.
inline constexpr qint64 MaxSettingsFileSize = qint64(64) * 1024;

/// The settings an INI text holds; the defaults for what it does not say. The lookup is off for
/// whatever does not plainly turn it on: an `enabled` other than true/false, yes/no, on/off, 1/0
/// (in any case) and a `server` that is no http or https address with a host. A `coverart` or an
/// `accuraterip` that is no such address turns the covers or the AccurateRip entries off (an
/// invalid address), not the titles. Such a value is described in `*warning` (cleared
/// otherwise).
LookupSettings parseLookupSettings(const QByteArray &ini, QString *warning);

/// The settings in the file at `path`, read without following a link and without waiting on a
/// pipe. No file: the defaults. Something there that is no regular file, or cannot be read: the
/// lookup off, as the user's settings cannot be known (logged).
LookupSettings readLookupSettings(const QString &path);

/// `$XDG_CONFIG_HOME/spindeck/spindeck.conf` (QStandardPaths::GenericConfigLocation).
QString defaultLookupSettingsPath();
