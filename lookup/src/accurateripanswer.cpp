// SPDX-License-Identifier: GPL-3.0-or-later
#include "accurateripanswer.h"

#include <QtEndian>

namespace {
constexpr qsizetype HeaderSize = 13;
constexpr qsizetype TrackSize = 9;

quint32 wordAt(QByteArrayView bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.data() + at);
}

bool isHeaderOf(QByteArrayView header, const AccurateRipDiscId &disc)
{
    return quint8(header[0]) == disc.audioTracks && wordAt(header, 1) == disc.id1
        && wordAt(header, 5) == disc.id2 && wordAt(header, 9) == disc.freeDb;
}

QList<AccurateRipResponse> refuse(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return {};
}
} // namespace

QList<AccurateRipResponse> parseAccurateRipAnswer(
    QByteArrayView answer, const AccurateRipDiscId &disc, QString *error)
{
    if (error)
        error->clear();
    if (!disc.isValid())
        return refuse(error, QStringLiteral("no disc to read an AccurateRip answer for"));
    if (answer.size() > MaxAccurateRipAnswerSize)
        return refuse(error,
            QStringLiteral("AccurateRip answer of over %1 bytes").arg(MaxAccurateRipAnswerSize));
    if (answer.isEmpty())
        return refuse(error, QStringLiteral("empty AccurateRip answer"));

    const qsizetype responseSize = HeaderSize + disc.audioTracks * TrackSize;
    QList<AccurateRipResponse> responses;
    for (qsizetype at = 0; at < answer.size(); at += responseSize) {
        if (answer.size() - at < HeaderSize)
            return refuse(error, QStringLiteral("AccurateRip answer cut short"));
        if (!isHeaderOf(answer.sliced(at, HeaderSize), disc))
            return refuse(error, QStringLiteral("AccurateRip answer for another disc"));
        if (answer.size() - at < responseSize)
            return refuse(error, QStringLiteral("AccurateRip answer cut short"));
        AccurateRipResponse response;
        response.tracks.reserve(disc.audioTracks);
        for (qsizetype track = at + HeaderSize; track < at + responseSize; track += TrackSize) {
            response.tracks.append(
                {quint8(answer[track]), wordAt(answer, track + 1), wordAt(answer, track + 5)});
        }
        responses.append(response);
    }
    return responses;
}

QList<AccurateRipEntry> accurateRipEntries(const QList<AccurateRipResponse> &responses, int slot)
{
    QList<AccurateRipEntry> entries;
    for (const AccurateRipResponse &response : responses) {
        if (slot >= 0 && slot < response.tracks.size())
            entries.append(response.tracks.at(slot));
    }
    return entries;
}
