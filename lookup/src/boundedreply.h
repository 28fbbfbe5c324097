// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

#include <functional>

class QNetworkReply;
class QObject;

/// How a reply read by readBounded() was cut short, if it was.
enum class ReplyCut : int { None, TooLarge, PastDeadline };

using BoundedReplyDone = std::function<void(QNetworkReply *, const QByteArray &, ReplyCut)>;

/// Reads `reply` into a buffer of our own as it arrives, measured against `limit`: an answer
/// that does not end, or says it is larger, is cut at the limit and never held whole; one not
/// whole within `deadlineMs` is given up (a transfer time-out restarts with every byte, so a
/// server that drips is stopped only here). `done` gets the reply, what was read of it and how it
/// was cut, once, as the reply ends, unless `context` is gone by then.
void readBounded(QNetworkReply *reply, qint64 limit, int deadlineMs, const QObject *context,
    BoundedReplyDone done);

/// Whether an HTTP status sends the client elsewhere.
bool isRedirectStatus(int status);
