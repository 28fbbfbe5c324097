// SPDX-License-Identifier: GPL-3.0-or-later
#include "boundedreply.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

namespace {
// Collects a network reply piece by piece under a size limit and a deadline, then hands it over
// when it ends. A length announced too large, a body grown too large and the timer all go through
// cut(), which notes the reason on the reply and aborts it. The handler for the reply's end reads
// that note back, so one path serves whole and cut replies alike. The handlers share one buffer
// through a shared pointer.
const char CutProperty[] = "spindeckCut";
// Qt stops reading from the socket while its own buffer is full: what arrives is measured
// here, a piece at a time.
constexpr qint64 ReplyBufferSize = qint64(64) * 1024;

void cut(QNetworkReply *reply, ReplyCut why)
{
    // Must come before abort(), which emits finished() at once: the handler there reads this
    // property.
    reply->setProperty(CutProperty, int(why));
    reply->abort();
}
} // namespace

void readBounded(QNetworkReply *reply, qint64 limit, int deadlineMs, const QObject *context,
    BoundedReplyDone done)
{
    reply->setReadBufferSize(ReplyBufferSize);
    auto body = std::make_shared<QByteArray>();
    const auto readMore = [reply, body, limit] {
        // Reads at most one byte past the limit, enough to tell a full body from one too large.
        // With a limit of 10 and 8 bytes held, up to 3 more are taken, and 11 means too large.
        if (body->size() <= limit)
            *body += reply->read(limit + 1 - body->size());
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, limit] {
        // A missing length reads as 0 and passes; such a body is measured as it arrives.
        if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > limit)
            cut(reply, ReplyCut::TooLarge);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, body, limit, readMore] {
        readMore();
        if (body->size() > limit)
            cut(reply, ReplyCut::TooLarge);
    });
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(
        deadline, &QTimer::timeout, reply, [reply] { cut(reply, ReplyCut::PastDeadline); });
    deadline->start(deadlineMs);
    QObject::connect(
        reply, &QNetworkReply::finished, context, [reply, body, readMore, done = std::move(done)] {
            // Picks up what is still buffered at the end. An aborted reply is already closed and
            // cannot be read.
            if (reply->isOpen())
                readMore();
            // A reply that was not cut has no such property, which reads as 0, ReplyCut::None.
            done(reply, *body, ReplyCut(reply->property(CutProperty).toInt()));
        });
}

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}
