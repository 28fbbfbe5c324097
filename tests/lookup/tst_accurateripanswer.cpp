// SPDX-License-Identifier: GPL-3.0-or-later
// The reader of AccurateRip's answers, by table: a published entry byte for byte, answers built
// for a test disc, and answers that are not this disc's or not whole, which give nothing.

#include "accurateripanswer.h"
#include "dbaranswer.h"

#include <QTest>

Q_DECLARE_METATYPE(AccurateRipDiscId)
Q_DECLARE_METATYPE(QList<AccurateRipResponse>)

namespace {
const AccurateRipDiscId Disc {3, 0x0011aa22, 0x0a0b0c0d, 0x2e0b7d03};

AccurateRipResponse responseOf(int confidence, quint32 seed, int tracks = 3)
{
    AccurateRipResponse response;
    for (int i = 0; i < tracks; ++i)
        response.tracks.append({confidence + i, seed * 7919U + quint32(i), seed ^ 0xa5a5a5a5U});
    return response;
}
} // namespace

class TestAccurateRipAnswer : public QObject
{
    Q_OBJECT

private slots:
    void publishedEntry()
    {
        // An entry of a five-track disc as a ripper's notes print it: a response of v1 sums with
        // their guide frames, and one of v2 sums without.
        const QByteArray bytes = QByteArray::fromHex(
            "0561f00d00c4da3f00051f0e4d06f4f8f7288ecf610a066f70f10d553cd6a106e9e429b192e268d706"
            "e387c5fc016404570679c7a1d36cba1f1f0561f00d00c4da3f00051f0e4d0550e4a2b8000000000"
            "5ab94049800000000052e0c1343000000000500993fe50000000005e33bb31b00000000");
        QString error;
        const QList<AccurateRipResponse> responses
            = parseAccurateRipAnswer(bytes, {5, 0x000df061, 0x003fdac4, 0x4d0e1f05}, &error);
        QCOMPARE(error, QString());
        QCOMPARE(responses.size(), 2);
        QCOMPARE(responses[0].tracks.size(), 5);
        QCOMPARE(responses[0].tracks[0], (AccurateRipEntry {6, 0x28f7f8f4, 0x0a61cf8e}));
        QCOMPARE(responses[0].tracks[4], (AccurateRipEntry {6, 0xd3a1c779, 0x1f1fba6c}));
        QCOMPARE(responses[1].tracks[0], (AccurateRipEntry {5, 0xb8a2e450, 0}));
        QCOMPARE(responses[1].tracks[4], (AccurateRipEntry {5, 0x1bb33be3, 0}));
        QCOMPARE(accurateRipEntries(responses, 4),
            (QList<AccurateRipEntry> {{6, 0xd3a1c779, 0x1f1fba6c}, {5, 0x1bb33be3, 0}}));
        QCOMPARE(accurateRipEntries(responses, 5), QList<AccurateRipEntry>());
    }

    void answer_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<AccurateRipDiscId>("disc");
        QTest::addColumn<QList<AccurateRipResponse>>("expected"); // empty: no answer

        const QList<AccurateRipResponse> one {responseOf(12, 1)};
        const QList<AccurateRipResponse> three {
            responseOf(12, 1), responseOf(3, 2), responseOf(0, 3)};
        const QByteArray whole = dbarAnswer(Disc, three);
        QTest::newRow("one response") << dbarAnswer(Disc, one) << Disc << one;
        QTest::newRow("three responses") << whole << Disc << three;

        AccurateRipDiscId other = Disc;
        other.id2 ^= 1;
        QTest::newRow("another disc's answer")
            << dbarAnswer(other, one) << Disc << QList<AccurateRipResponse>();
        QTest::newRow("a foreign response after this disc's") << dbarAnswer(Disc, one)
                + dbarAnswer(other, one) << Disc << QList<AccurateRipResponse>();
        other = Disc;
        other.freeDb ^= 0x100;
        QTest::newRow("another freedb ID")
            << dbarAnswer(other, one) << Disc << QList<AccurateRipResponse>();
        QTest::newRow("another track count")
            << dbarAnswer(Disc, {responseOf(1, 1, 4)}) << Disc << QList<AccurateRipResponse>();
        QTest::newRow("cut in a track") << whole.chopped(1) << Disc << QList<AccurateRipResponse>();
        QTest::newRow("cut in a header")
            << whole + whole.left(5) << Disc << QList<AccurateRipResponse>();
        QTest::newRow("empty") << QByteArray() << Disc << QList<AccurateRipResponse>();
        QTest::newRow("no disc") << whole << AccurateRipDiscId() << QList<AccurateRipResponse>();

        // 13 + 3 x 9 = 40 bytes a response: as many as the bound holds are read, one more is not.
        const qsizetype fits = MaxAccurateRipAnswerSize / 40;
        const QList<AccurateRipResponse> many(fits, responseOf(2, 9));
        QTest::newRow("as many responses as the bound holds")
            << dbarAnswer(Disc, many) << Disc << many;
        QTest::newRow("over the bound")
            << dbarAnswer(Disc, many + one) << Disc << QList<AccurateRipResponse>();
    }
    void answer()
    {
        QFETCH(QByteArray, answer);
        QFETCH(AccurateRipDiscId, disc);
        QFETCH(QList<AccurateRipResponse>, expected);
        QString error = QStringLiteral("left over");
        const QList<AccurateRipResponse> responses = parseAccurateRipAnswer(answer, disc, &error);
        QCOMPARE(responses, expected);
        QCOMPARE(error.isEmpty(), !expected.isEmpty());
    }

    void entriesBySlot()
    {
        // A mixed-mode disc's data track holds slot 0; its last audio track has none.
        const QList<AccurateRipResponse> responses {responseOf(4, 1), responseOf(9, 2)};
        QCOMPARE(accurateRipEntries(responses, 1),
            (QList<AccurateRipEntry> {responses[0].tracks[1], responses[1].tracks[1]}));
        QCOMPARE(accurateRipEntries(responses, 3), QList<AccurateRipEntry>());
        QCOMPARE(accurateRipEntries(responses, -1), QList<AccurateRipEntry>());
    }
};

QTEST_APPLESS_MAIN(TestAccurateRipAnswer)
#include "tst_accurateripanswer.moc"
