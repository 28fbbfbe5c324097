// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "disctitles.h"
#include "lookupsettings.h"
#include "titlecache.h"
#include "toc.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

enum class ReplyCut : int; // boundedreply.h

class QNetworkReply;

/// How patient the lookup is. The defaults suit MusicBrainz (at most one request a second);
/// tests shorten them.
struct LookupTiming
{
    int transferTimeoutMs = 10000; ///< a request that moves no data this long fails
    int requestDeadlineMs = 20000; ///< a request not answered whole this long fails, moving or not
    int requestIntervalMs = 1000; ///< the least time between two requests
    int retryDelayMs = 2000; ///< the wait before the first retry; it doubles with each one
    int maxRetries = 3; ///< retries before the lookup is given up
    /// A cover or AccurateRip fetch not done this long after it began is given up, retries and
    /// all: neither holds the program long after the titles.
    int fetchDeadlineMs = 30000;
};

/// How the program names itself to the servers, as MusicBrainz's rules ask:
/// "spindeck/<version> ( <contact> )".
QByteArray userAgent(const QString &version, const QString &contact);

/// How many redirects one lookup follows, each to the same server only.
inline constexpr int MaxRedirects = 3;

/// Looks up one disc's titles on MusicBrainz by its disc ID, asynchronously on the thread it
/// lives on: the cache first, then the server, one request at a time and at most one per
/// requestIntervalMs, retries and redirects included. What the server answers, titles or not, is
/// kept in the cache. An answer is read only up to MaxResponseSize and for requestDeadlineMs; a
/// redirect to another server ends the lookup.
/// Of several releases that hold the disc, the one for the territory of the user's locale
/// (QLocale()) is taken (chooseRelease()). Failures are logged (one line, category
/// `spindeck.lookup`).
class TitleLookup : public QObject
{
    Q_OBJECT

public:
    /// `version` and `contact` name the program to the server in the User-Agent, as its rules
    /// ask: "spindeck/<version> ( <contact> )".
    TitleLookup(const QString &version, const QString &contact, const LookupSettings &settings,
        const LookupTiming &timing = {}, QObject *parent = nullptr);
    ~TitleLookup() override;

    /// Looks up the disc with `toc`; one of the signals below tells how it went. Only the first
    /// call counts: a lookup is for one disc. Does nothing when the lookup is off or the disc
    /// has no audio.
    void lookUp(const Toc &toc);
    /// Whether a request went to the server: the next server asked waits its turn after it.
    bool hasSent() const { return m_lastSentMs >= 0; }

signals:
    /// The titles of the disc, `discId`; never empty.
    void titlesFound(const QString &discId, const DiscTitles &titles);
    /// The server (now or when it was asked before) knows no titles for the disc.
    void notFound(const QString &discId);
    /// The lookup failed for good (logged); nothing more comes.
    void gaveUp(const QString &discId);

private:
    struct Job
    {
        QString discId;
        Toc toc;
        int retries = 0;
        qint64 notBeforeMs = 0; ///< on m_clock
        QUrl url; ///< where to ask: the server's disc-ID address, or where it redirected to
        int redirects = 0;
    };

    void schedule();
    void sendPending();
    void onFinished(QNetworkReply *reply, const Job &job, const QByteArray &body, ReplyCut cut);
    bool followRedirect(QNetworkReply *reply, const Job &job);
    void retryOrGiveUp(const Job &job, const QString &reason);
    void giveUp(const Job &job, const QString &reason);
    void report(const QString &discId, const DiscTitles &titles);
    QUrl requestUrl(const QString &discId) const;

    const LookupSettings m_settings;
    const LookupTiming m_timing;
    const QByteArray m_userAgent;
    const QString m_territory; ///< the user's, for the choice among releases
    const TitleCache m_cache;
    bool m_asked = false; ///< lookUp() came
    std::optional<Job>
        m_pending; ///< the request waiting its turn: the first, a retry or a redirect
    QElapsedTimer m_clock;
    qint64 m_lastSentMs = -1;
    QTimer m_sendTimer;
    // Last, so that its replies go before everything their handlers use.
    QNetworkAccessManager m_network;
};
