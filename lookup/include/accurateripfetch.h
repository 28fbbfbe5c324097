// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "accurateripcache.h"
#include "accurateripdiscid.h"
#include "titlelookup.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

enum class ReplyCut : int; // boundedreply.h

class QNetworkReply;

/// How many redirects an AccurateRip request follows, each on the same host only and never from
/// https to http (RedirectRule::SameHost).
inline constexpr int MaxAccurateRipRedirects = 2;

/// Fetches a disc's AccurateRip entry (accurateRipUrl()) into the AccurateRip cache, on the
/// thread it lives on: one request a disc, not repeated when it fails (the player asks again at
/// its next start), with the titles' transfer time-out and deadline (LookupTiming), and a deadline
/// for the whole fetch (fetchDeadlineMs). An answer is
/// read up to MaxAccurateRipAnswerSize only, and kept only when it reads as the disc's whole
/// entry (parseAccurateRipAnswer()); the server's word that it has none (404) is marked, so that
/// it is asked again only after NoAccurateRipAskAgainDays. Anything else keeps nothing and is
/// logged (one line, category `spindeck.lookup`).
class AccurateRipFetch : public QObject
{
    Q_OBJECT

public:
    AccurateRipFetch(const QByteArray &userAgent, const QUrl &server, const AccurateRipCache &cache,
        const LookupTiming &timing = {}, QObject *parent = nullptr);
    ~AccurateRipFetch() override;

    /// Asks for `disc`'s entry; finished() follows, at once for an invalid ID or server.
    void fetch(const AccurateRipDiscId &disc);

signals:
    /// The fetch ended; `kept`: the entry, or the word that there is none, is in the cache now.
    void finished(bool kept);

private:
    void send();
    void onFinished(QNetworkReply *reply, const QByteArray &body, ReplyCut cut);
    bool followRedirect(QNetworkReply *reply);
    void fail(const QString &reason);
    void end(bool kept);

    const QByteArray m_userAgent;
    const QUrl m_server;
    const AccurateRipCache m_cache;
    const LookupTiming m_timing;
    AccurateRipDiscId m_disc;
    QUrl m_url;
    int m_redirects = 0;
    QTimer m_deadline; ///< the whole fetch's
    bool m_fetching = false; ///< between fetch() and finished()
    QPointer<QNetworkReply> m_reply; ///< the request under way, if one is
    // Last, so that its replies go before everything their handlers use.
    QNetworkAccessManager m_network;
};
