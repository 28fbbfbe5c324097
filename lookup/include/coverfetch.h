// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "covercache.h"
#include "titlelookup.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

enum class ReplyCut : int; // boundedreply.h

class QNetworkReply;

/// How many redirects a cover request follows. The archive sends one, to its image host.
inline constexpr int MaxCoverRedirects = 2;

/// Fetches a release's front cover from a Cover Art Archive (`<archive>/release/<ID>/front-500`)
/// into the cover cache, on the thread it lives on, with the titles' patience (LookupTiming):
/// one request at a time, at most one per requestIntervalMs, retries of a busy server, a transfer
/// time-out and a deadline, and a deadline for the whole fetch (fetchDeadlineMs). An answer is read
/// up to MaxCoverSize only. Redirects may lead to another host (RedirectRule::AnyHost: the archive
/// keeps its pictures elsewhere), never from https to http, at most MaxCoverRedirects of them. The
/// picture is decoded and written again (coverPicture()); an answer that there is none, or a
/// picture refused, is marked in the cache so that the archive is asked again only after
/// NoCoverAskAgainDays. Failures are logged (one line).
class CoverFetch : public QObject
{
    Q_OBJECT

public:
    CoverFetch(const QByteArray &userAgent, const QUrl &archive, const CoverCache &cache,
        const LookupTiming &timing = {}, QObject *parent = nullptr);
    ~CoverFetch() override;

    /// Asks for `release`'s cover, no sooner than `delayMs` from now; finished() follows.
    void fetch(const QString &release, int delayMs = 0);

signals:
    /// The fetch ended: `coverFile` is the kept cover's file, empty when there is none.
    void finished(const QString &coverFile);

private:
    void restart(int delayMs);
    void send();
    void onFinished(QNetworkReply *reply, const QByteArray &body, ReplyCut cut);
    bool followRedirect(QNetworkReply *reply);
    void retryOrGiveUp(const QString &reason);
    void giveUp(const QString &reason);
    void end(const QString &coverFile);
    void refuse(const QString &reason);
    void stopReply();

    const QByteArray m_userAgent;
    const QUrl m_archive;
    const CoverCache m_cache;
    const LookupTiming m_timing;
    QString m_release;
    QUrl m_url;
    int m_redirects = 0;
    int m_retries = 0;
    QElapsedTimer m_sinceSent;
    QTimer m_sendTimer;
    QTimer m_deadline; ///< the whole fetch's
    bool m_fetching = false; ///< between fetch() and finished()
    QPointer<QNetworkReply> m_reply; ///< the request under way, if one is
    // Last, so that its replies go before everything their handlers use.
    QNetworkAccessManager m_network;
};
