// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "covercache.h"
#include "disctitles.h"
#include "lookupsettings.h"
#include "titlecache.h"
#include "toc.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class TMediaPlayer;

/// The most the player reads of the lookup program's output: an entry is far smaller.
inline constexpr qsizetype MaxLookupOutput = qsizetype(256) * 1024;
/// The most lines of the lookup program's error channel passed on to the player's log per run:
/// the program logs one line per failure.
inline constexpr int MaxLookupErrorLines = 20;

/// Finds titles for each disc the device holds that carries none of its own (no CD-Text): from
/// the lookup's cache, or, when the lookup is on, from the lookup program (`program`, which
/// prints the disc's entry), started for one disc at a time and at most once per disc and run
/// of the player. The program is started for a disc whose titles are kept, too, when its
/// release's cover is wanted (CoverCache::wanted()): it keeps the cover in the cover cache,
/// where the player finds it by the release's ID and names its file in the titles; the player
/// never reads the picture. What the program prints is read as data, a line at a time as it
/// comes (lookupnews.h), up to MaxLookupOutput in all; the player never waits on it. The titles
/// go to the device the moment they come, which shows them wherever the disc's own would show;
/// the cover follows when the program says it is kept. What the program says on its error
/// channel joins the player's log as text cleaned of control characters (no escape sequence
/// reaches a terminal), a line at most MaxShownLength characters and at most MaxLookupErrorLines
/// lines a run.
///
/// The program fetches more than titles for a disc (its AccurateRip entry): `alsoWanted` says
/// whether something else is wanted for a disc, and the program is then started for it too, its
/// own titles or kept ones notwithstanding: told then that only that is wanted
/// (LookupWanted::AccurateRipOnly), it asks for no titles, and prints none. cachesChanged() tells
/// when what it fetched may be in the caches.
///
/// The program never outlives the player: the feed kills it when it goes, and the kernel sends
/// it SIGTERM should the player be killed outright.
///
/// Lives on the UI thread; owns the program's process, not the device.
class TitleFeed : public QObject
{
    Q_OBJECT

public:
    /// Whether the lookup program is wanted for a disc for something other than its titles.
    using AlsoWanted = std::function<bool(const Toc &disc)>;

    TitleFeed(TMediaPlayer *device, const QString &program, const LookupSettings &settings,
        const AlsoWanted &alsoWanted = {}, QObject *parent = nullptr);
    ~TitleFeed() override;

signals:
    /// What the lookup program keeps for `disc` beside the titles may be in the caches now: it
    /// said it has kept the AccurateRip entry, or it ended by itself, whatever it found.
    void cachesChanged(const Toc &disc);

private:
    void deviceChanged();
    void startLookup();
    void stopLookup();
    void readOutput();
    void readErrors();
    void logErrorLine();
    void programEnded(int exitCode, QProcess::ExitStatus exitStatus);
    void takeLine(const QByteArray &line);
    void give(const DiscTitles &titles);
    bool coverWanted(const DiscTitles &titles) const;

    TMediaPlayer *m_device;
    const QString m_program;
    const LookupSettings m_settings;
    const AlsoWanted m_alsoWanted;
    const TitleCache m_cache;
    const CoverCache m_covers;
    Toc m_disc; ///< the disc last seen in the device
    QString m_discId; ///< its disc ID when it is to be looked up
    bool m_titlesKept = false; ///< the disc's titles came from the cache
    /// The program is wanted for the disc's titles or their cover, which go to the device: the
    /// disc has no titles of its own.
    bool m_titlesWanted = false;
    bool m_alsoWantedNow = false; ///< the program is wanted for the disc beside its titles
    QSet<QString> m_asked; ///< discs the program was started for since the player started
    QProcess *m_process = nullptr;
    QByteArray m_output; ///< the line the program is saying, so far
    qsizetype m_outputSize = 0; ///< what the program has said in this run
    bool m_outputRefused = false; ///< it said something else than lines of ours: the rest goes
    bool m_saidTitles = false; ///< it said the disc's entry in this run
    std::optional<DiscTitles> m_found; ///< the titles it said, for their cover to follow
    QList<DiscTitles> m_given; ///< what the feed gave the device for the disc, with cover or not
    QByteArray m_errorLine; ///< the error channel's line so far, cut to a bound
    bool m_errorLineCut = false; ///< logged already: the rest of the line is dropped
    int m_errorLines = 0; ///< lines of the error channel logged in this run
    QElapsedTimer m_sinceLastRun; ///< since the program last ended; invalid before the first
    QTimer m_startTimer;
    QTimer m_watchdog;
    bool m_programMissing = false;
};
