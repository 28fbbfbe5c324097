// SPDX-License-Identifier: GPL-3.0-or-later
#include "titlelookup.h"

#include "boundedreply.h"
#include "discidresponse.h"
#include "lookupanswer.h"
#include "lookuplog.h"
#include "musicbrainzdiscid.h"
#include "redirectrule.h"
#include "releasechoice.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>
#include <memory>
#include <utility>

QByteArray userAgent(const QString &version, const QString &contact)
{
    return QStringLiteral("spindeck/%1 ( %2 )").arg(version, contact).toUtf8();
}

TitleLookup::TitleLookup(const QString &version, const QString &contact,
    const LookupSettings &settings, const LookupTiming &timing, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_timing(timing)
    , m_userAgent(userAgent(version, contact))
    , m_territory(userTerritory())
{
    m_clock.start();
    m_sendTimer.setSingleShot(true);
    m_sendTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_sendTimer, &QTimer::timeout, this, &TitleLookup::sendPending);
}

TitleLookup::~TitleLookup() = default;

// A call that finds m_asked set does nothing. The flag is set before the other checks, so a disc
// without an ID, or a lookup that is switched off, uses it up as well.
void TitleLookup::lookUp(const Toc &toc)
{
    if (std::exchange(m_asked, true))
        return;
    const QString discId = musicBrainzDiscId(toc);
    if (discId.isEmpty() || !m_settings.enabled)
        return;
    if (const std::optional<DiscTitles> cached = m_cache.read(discId)) {
        // Reported from the event loop, as an answer from the server would be: the caller is not
        // re-entered.
        QTimer::singleShot(0, this, [this, discId, titles = *cached] { report(discId, titles); });
        return;
    }
    // Holds zero retries and zero redirects, and may go out at once as far as the job itself is
    // concerned; schedule() adds the wait between requests.
    m_pending = Job {discId, toc, 0, m_clock.elapsed(), requestUrl(discId), 0};
    schedule();
}

// Starts the timer for the later of two moments: the job's own earliest time and one interval
// after the last request. With a request sent at 5000, an interval of 1000, a job due from 5200
// and the clock at 5300, the wait is 700 ms. A negative m_lastSentMs means nothing has been sent
// yet.
void TitleLookup::schedule()
{
    if (!m_pending)
        return;
    qint64 due = m_pending->notBeforeMs;
    if (m_lastSentMs >= 0)
        due = std::max(due, m_lastSentMs + m_timing.requestIntervalMs);
    m_sendTimer.start(int(std::max<qint64>(0, due - m_clock.elapsed())));
}

void TitleLookup::sendPending()
{
    if (!m_pending)
        return;
    // Both limits are checked again instead of relying on the timer: if either has not been
    // reached, the job goes back to waiting and no request leaves early.
    const qint64 now = m_clock.elapsed();
    if (now < m_pending->notBeforeMs
        || (m_lastSentMs >= 0 && now < m_lastSentMs + m_timing.requestIntervalMs)) {
        schedule();
        return;
    }
    // The job is copied and the slot emptied before sending, because onFinished() may fill
    // m_pending with a redirect or a retry. The copy travels with the reply's callback.
    const Job job = *m_pending;
    m_pending.reset();
    // Counts from now until requestSent reports the real moment, which can only move this later.
    m_lastSentMs = now;

    QNetworkRequest request(job.url);
    request.setHeader(QNetworkRequest::UserAgentHeader, m_userAgent);
    request.setRawHeader("Accept", "application/json");
    request.setTransferTimeout(m_timing.transferTimeoutMs);
    // Redirects come back as answers, to be judged and sent in their turn like any request.
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = m_network.get(request);
    // The first request of a run waits for the network's set-up and the connection after it
    // was asked for: the interval counts from when it really left, as the server sees them.
    connect(reply, &QNetworkReply::requestSent, this,
        [this] { m_lastSentMs = std::max(m_lastSentMs, m_clock.elapsed()); });
    readBounded(reply, MaxResponseSize, m_timing.requestDeadlineMs, this,
        [this, job](QNetworkReply *done, const QByteArray &body, ReplyCut cut) {
            onFinished(done, job, body, cut);
        });
}

void TitleLookup::onFinished(
    QNetworkReply *reply, const Job &job, const QByteArray &body, ReplyCut cut)
{
    // Deletion waits for the event loop, as the reply is still read below and this runs from its
    // own callback.
    reply->deleteLater();
    // A reply that was cut short is dealt with before anything is read from it. One that is too
    // large would be so again and ends the job, while a missed deadline may pass and is retried.
    if (cut == ReplyCut::TooLarge) {
        giveUp(job, QStringLiteral("answer larger than %1 bytes").arg(MaxResponseSize));
        return;
    }
    if (cut == ReplyCut::PastDeadline) {
        retryOrGiveUp(
            job, QStringLiteral("no whole answer within %1 ms").arg(m_timing.requestDeadlineMs));
        return;
    }
    if (followRedirect(reply, job))
        return;
    HttpAnswer http;
    http.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // An HTTP error status comes with a reply error too; only a transfer that brought no whole
    // answer counts as failed on the way.
    if (reply->error() != QNetworkReply::NoError && (http.status < 400 || http.status > 599))
        http.transportError = reply->errorString();
    else
        http.body = body;

    // A 503 arrives here with its status and body, whereas a 200 whose transfer broke off arrives
    // with transportError set and no body.
    const LookupAnswer answer = interpretAnswer(http, job.discId, job.toc, m_territory);
    switch (answer.kind) {
    case LookupAnswer::Titles:
    case LookupAnswer::NotFound:
        // An answer of "not found" is stored too, so the next lookup of this disc can be served
        // from the cache. The result of the write is not needed: the titles are reported either
        // way.
        m_cache.write(job.discId, answer.titles);
        report(job.discId, answer.titles);
        break;
    case LookupAnswer::Retry:
        retryOrGiveUp(job, answer.error);
        break;
    case LookupAnswer::Failed:
        giveUp(job, answer.error);
        break;
    }
}

// Returns true when the reply has been dealt with, whether the redirect was followed or the job
// given up, and onFinished() must then stop.
bool TitleLookup::followRedirect(QNetworkReply *reply, const Job &job)
{
    // The disc ID goes to the server the user chose and to no other.
    const std::optional<RedirectStep> step
        = redirectStep(*reply, job.url, job.redirects, MaxRedirects, RedirectRule::SameServer);
    if (!step)
        return false;
    if (!step->refusal.isEmpty()) {
        giveUp(job, step->refusal);
        return true;
    }
    // The copy keeps the retry count, so a redirect uses up no retry. It has no delay of its own,
    // but schedule() still keeps the interval between requests.
    m_pending = job;
    m_pending->url = step->target;
    m_pending->redirects = job.redirects + 1;
    m_pending->notBeforeMs = m_clock.elapsed();
    schedule();
    return true;
}

// maxRetries counts the attempts after the first: at 2, a job is started three times at most.
void TitleLookup::retryOrGiveUp(const Job &job, const QString &reason)
{
    if (job.retries >= m_timing.maxRetries) {
        giveUp(job, reason);
        return;
    }
    qCDebug(lcLookup) << "retrying" << job.discId << "after" << reason;
    // The delay doubles with each retry: from a base of 2000 ms the waits are 2000, 4000 and 8000.
    // It is widened first so that the shift is done in 64 bits.
    const qint64 delay = qint64(m_timing.retryDelayMs) << job.retries;
    // A retry starts over at the configured server with no redirects counted, not at the address
    // the last redirect led to.
    m_pending = Job {
        job.discId, job.toc, job.retries + 1, m_clock.elapsed() + delay, requestUrl(job.discId), 0};
    schedule();
}

// Ends the job without writing to the cache, so a failure is not remembered as "not found".
void TitleLookup::giveUp(const Job &job, const QString &reason)
{
    qCWarning(lcLookup).noquote() << "no titles for disc" << job.discId << "from"
                                  << m_settings.server.toDisplayString() << "after"
                                  << job.retries + job.redirects + 1 << "request(s):" << reason;
    emit gaveUp(job.discId);
}

// Shared by cached and fresh answers, so both raise the same signals; empty titles stand for a
// disc the server does not know.
void TitleLookup::report(const QString &discId, const DiscTitles &titles)
{
    if (titles.isEmpty())
        emit notFound(discId);
    else
        emit titlesFound(discId, titles);
}

// Trailing slashes are dropped so that none is doubled: a server path of "/mb/" gives
// "/mb/ws/2/discid/" and the ID. A query in the configured address is replaced.
QUrl TitleLookup::requestUrl(const QString &discId) const
{
    QUrl url = m_settings.server;
    QString path = url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + QStringLiteral("/ws/2/discid/") + discId);
    url.setQuery(QStringLiteral("inc=artists+recordings&fmt=json"));
    return url;
}
