// SPDX-License-Identifier: GPL-3.0-or-later
#include "coverfetch.h"

#include "boundedreply.h"
#include "coverpicture.h"
#include "lookuplog.h"
#include "redirectrule.h"
#include "titlesentry.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>
#include <memory>
#include <utility>

namespace {
// Downloads the front cover of a release, has it made into a picture of our own and stored, and
// reports its path through finished(), empty when there is none. restart() sets the first address
// and send() spaces the requests; onFinished() then sorts the outcome. Passing trouble, such as
// the busy statuses here, is tried again from restart(), giveUp() ends without a mark in the
// cache, and refuse() leaves one. One deadline spans all tries, and m_fetching lets only the first
// result through end().
bool isBusy(int status)
{
    return status == 429 || status == 502 || status == 503 || status == 504;
}
} // namespace

CoverFetch::CoverFetch(const QByteArray &userAgent, const QUrl &archive, const CoverCache &cache,
    const LookupTiming &timing, QObject *parent)
    : QObject(parent)
    , m_userAgent(userAgent)
    , m_archive(archive)
    , m_cache(cache)
    , m_timing(timing)
{
    m_sendTimer.setSingleShot(true);
    // A coarse timer may fire a little early, and send() would then have to wait a second time.
    m_sendTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_sendTimer, &QTimer::timeout, this, &CoverFetch::send);
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        // Comes first, so that neither a waiting send() nor the aborted reply can act after the
        // fetch has ended.
        stopReply();
        giveUp(QStringLiteral("not done within %1 ms").arg(m_timing.fetchDeadlineMs));
    });
}

CoverFetch::~CoverFetch() = default;

void CoverFetch::fetch(const QString &release, int delayMs)
{
    m_release = release;
    m_retries = 0;
    m_fetching = true;
    // Runs across the first delay, redirects and retries; restart() does not renew it.
    m_deadline.start(m_timing.fetchDeadlineMs);
    restart(delayMs);
}

void CoverFetch::restart(int delayMs)
{
    m_redirects = 0;
    // A retry starts from the archive again, not from the address a redirect led to, and with a
    // fresh count of redirects.
    m_url = m_archive;
    QString path = m_url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    m_url.setPath(path + QStringLiteral("/release/") + m_release + QStringLiteral("/front-500"));
    if (!isReleaseId(m_release) || !isWebAddress(m_archive)) {
        // Reported from the event loop, so that finished() does not arrive inside fetch().
        QTimer::singleShot(0, this, [this] { end({}); });
        return;
    }
    m_sendTimer.start(std::max(0, delayMs));
}

void CoverFetch::send()
{
    // Holds for redirects and retries as well, and between fetches, since fetch() does not reset
    // the clock. With an interval of 1000 ms and the last request 400 ms ago, the timer waits 600
    // ms and comes back here.
    if (m_sinceSent.isValid() && m_sinceSent.elapsed() < m_timing.requestIntervalMs) {
        m_sendTimer.start(int(m_timing.requestIntervalMs - m_sinceSent.elapsed()));
        return;
    }
    m_sinceSent.start();
    QNetworkRequest request(m_url);
    request.setHeader(QNetworkRequest::UserAgentHeader, m_userAgent);
    request.setRawHeader("Accept", "image/jpeg, image/png");
    request.setTransferTimeout(m_timing.transferTimeoutMs);
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = m_network.get(request);
    m_reply = reply;
    // Restarts the clock when the request really goes out, which may be later than get() if a
    // connection has to be made first.
    connect(reply, &QNetworkReply::requestSent, this, [this] { m_sinceSent.start(); });
    // Read as the titles are: a picture that does not end is cut at the limit.
    readBounded(reply, MaxCoverSize, m_timing.requestDeadlineMs, this,
        [this](QNetworkReply *done, const QByteArray &body, ReplyCut cut) {
            onFinished(done, body, cut);
        });
}

void CoverFetch::onFinished(QNetworkReply *reply, const QByteArray &body, ReplyCut cut)
{
    reply->deleteLater();
    // Looked at before the reply's error, because a cut reply also carries the error of its abort.
    // Size is a property of the picture, so it is refused, while a missed deadline is tried again.
    if (cut == ReplyCut::TooLarge || body.size() > MaxCoverSize) {
        refuse(QStringLiteral("a picture larger than %1 bytes").arg(MaxCoverSize));
        return;
    }
    if (cut == ReplyCut::PastDeadline) {
        retryOrGiveUp(
            QStringLiteral("no whole answer within %1 ms").arg(m_timing.requestDeadlineMs));
        return;
    }
    if (followRedirect(reply))
        return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A 4xx or 5xx answer also sets an error but is judged by its status below. A lost connection
    // is tried again, even after a 200, as its body may not be whole.
    if (reply->error() != QNetworkReply::NoError && (status < 400 || status > 599)) {
        retryOrGiveUp(reply->errorString());
        return;
    }
    if (status == 404) {
        qCDebug(lcLookup) << "no cover for release" << m_release;
        m_cache.markNone(m_release);
        end({});
    } else if (isBusy(status)) {
        // Tested before the ranges below, since 429 would otherwise be refused and marked, and 503
        // given up at once.
        retryOrGiveUp(QStringLiteral("HTTP status %1").arg(status));
    } else if (status >= 500) {
        // Other server errors, such as 500, are not repeated within this fetch but leave no mark
        // either.
        giveUp(QStringLiteral("HTTP status %1").arg(status));
    } else if (status != 200) {
        // Whatever else the archive answers, such as 403, is taken as final and marked.
        refuse(QStringLiteral("HTTP status %1").arg(status));
    } else {
        // Marked before the decode, which is bounded but not free: a picture that costs the
        // program its CPU time limit, ending it mid-way, is not asked for again at the next
        // start. A picture kept takes the mark away.
        m_cache.markNone(m_release);
        QString error;
        const std::optional<QByteArray> picture = coverPicture(body, &error);
        // When store() fails, the mark set above stays, because store() removes it only after a
        // successful write.
        if (!picture)
            refuse(error);
        else if (m_cache.store(m_release, *picture))
            end(m_cache.cover(m_release));
        else
            end({});
    }
}

bool CoverFetch::followRedirect(QNetworkReply *reply)
{
    // The archive keeps its pictures on another host.
    const std::optional<RedirectStep> step
        = redirectStep(*reply, m_url, m_redirects, MaxCoverRedirects, RedirectRule::AnyHost);
    if (!step)
        return false;
    if (!step->refusal.isEmpty()) {
        // Unlike a failed connection, a redirect that is turned down marks the release.
        refuse(step->refusal);
        return true;
    }
    m_url = step->target;
    ++m_redirects;
    // Runs while the old reply is still being handled; onFinished() has only scheduled its
    // deletion, so it stays valid until then.
    send();
    return true;
}

void CoverFetch::retryOrGiveUp(const QString &reason)
{
    // Counts repeats, not tries: a maximum of 3 allows four tries in all.
    if (m_retries >= m_timing.maxRetries) {
        giveUp(reason);
        return;
    }
    qCDebug(lcLookup) << "asking again for the cover of" << m_release << "after" << reason;
    // Doubles with each retry, from the count before it is raised: 1000 ms becomes 1000, 2000,
    // then 4000.
    const int delay = m_timing.retryDelayMs << m_retries;
    ++m_retries;
    restart(delay);
}

void CoverFetch::giveUp(const QString &reason)
{
    qCWarning(lcLookup).noquote() << "no cover for release" << m_release << "from" << m_url.host()
                                  << "for now:" << reason;
    end({});
}

void CoverFetch::refuse(const QString &reason)
{
    qCWarning(lcLookup).noquote() << "no cover for release" << m_release << "from" << m_url.host()
                                  << ":" << reason;
    m_cache.markNone(m_release);
    end({});
}

void CoverFetch::stopReply()
{
    // Stopped even without a reply, as a request may still be waiting for its turn.
    m_sendTimer.stop();
    if (!m_reply)
        return;
    // Nothing of it reaches this fetch any more.
    m_reply->disconnect(this);
    m_reply->abort();
    m_reply->deleteLater();
}

void CoverFetch::end(const QString &coverFile)
{
    // Cleared before the signal, so that a slot may start the next fetch from finished() and keep
    // its flag and deadline.
    if (!std::exchange(m_fetching, false))
        return;
    m_deadline.stop();
    emit finished(coverFile);
}
