// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMap>
#include <QString>
#include <QStringView>

/// The longest title or name kept, in UTF-16 code units; longer ones are cut there.
inline constexpr int MaxTitleLength = 256;

/// The title and performer of one track. Empty strings: unknown.
struct TrackTitle
{
    QString title;
    QString performer;
    bool operator==(const TrackTitle &) const = default;
};

/// Titles of a disc and its tracks, from the disc's CD-Text or a lookup. Empty strings: unknown.
struct DiscTitles
{
    QString title; ///< the album
    QString performer; ///< the album's artist
    QMap<int, TrackTitle> tracks; ///< by track number as the TOC numbers them
    // What only a lookup knows.
    int discNumber = 0; ///< the disc's place among the release's discs; 0: unknown
    QString release = {}; ///< the MusicBrainz ID of the release the titles are from
    QString coverFile = {}; ///< a picture of the release's front cover on disk; empty: none

    /// No title anywhere: neither the album's nor any track's.
    bool isEmpty() const
    {
        if (!title.isEmpty())
            return false;
        for (const TrackTitle &track : tracks) {
            if (!track.title.isEmpty())
                return false;
        }
        return true;
    }
    bool operator==(const DiscTitles &) const = default;
};

/// `text` made fit for a one-line display, whoever wrote it (a disc, a web service): control
/// characters and format characters (Unicode category Cf: bidi controls such as the
/// right-to-left override, zero-width characters) are dropped (line breaks and tabs become
/// spaces), so are unpaired surrogates; runs
/// of white space shrink to one space, the ends are trimmed, and the result is cut to
/// MaxTitleLength without splitting a surrogate pair.
QString cleanTitleText(QStringView text);
/// `own` completed by `other` field by field: what the disc itself says wins.
DiscTitles mergedTitles(const DiscTitles &own, const DiscTitles &other);
// The titles are cleaned where they come in, and again where they go out (the display, the
// desktop's media controls, the sound server's stream name), through these: titles handed to
// the device by any other way are cleaned all the same.

/// The track's title, cleaned, or "Track N" when it has none.
QString trackTitleText(const DiscTitles &titles, int trackNumber);
/// The track's performer, or the disc's when the track names none; cleaned.
QString trackPerformer(const DiscTitles &titles, int trackNumber);
