// SPDX-License-Identifier: GPL-3.0-or-later
#include "discidresponse.h"
#include "musicbrainzanswer.h"
#include "musicbrainzdiscid.h"
#include "stubserver.h"
#include "titlecache.h"
#include "titlelookup.h"
#include "titlesformat.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <sys/resource.h>

// Data rows keep their columns by meta-type. Toc is a column itself, and declaring Response also
// covers the QList of it used in failures_data.
Q_DECLARE_METATYPE(Toc)
Q_DECLARE_METATYPE(StubServer::Response)

namespace {
// Track positions are counted in frames, so 60 * S is the frame one minute into the disc.
constexpr int S = FramesPerSecond;
// Version and Contact end up in the User-Agent that titlesAreReportedAndKept spells out in full,
// so a change here needs one there too.
const QString Version = QStringLiteral("9.8");
const QString Contact = QStringLiteral("someone@example.org");
// Gaps between requests are measured where they arrive: one may spend this much longer on its
// way to the stub than the one before it.
constexpr int ArrivalJitterMs = 25;

// Tracks start at 0, 60 and 135 seconds and the disc ends at 225. DiscB must differ, because the
// stub tells the two apart by their ids alone.
const Toc DiscA {{{1, 0, true}, {2, 60 * S, true}, {3, 135 * S, true}}, 225 * S};
const Toc DiscB {{{1, 0, true}, {2, 90 * S, true}}, 200 * S};

// The answer the stub sends for a disc. Its artist and track pattern must stay the same as in
// titlesOf, which builds what the lookup should make of it.
QByteArray found(const Toc &toc, const QString &album)
{
    return musicBrainzAnswer(toc, album, QStringLiteral("Artist"), QStringLiteral("Track %1"));
}

// The expected result for the answer from found: for DiscA, tracks 1 to 3 titled "Track 1" to
// "Track 3", on disc number 1.
DiscTitles titlesOf(const Toc &toc, const QString &album)
{
    DiscTitles titles {album, QStringLiteral("Artist"), {}};
    titles.discNumber = 1;
    for (const TocTrack &track : toc.tracks)
        titles.tracks.insert(track.number, {QStringLiteral("Track %1").arg(track.number), {}});
    return titles;
}

// Computed during static initialisation, which runs in order within one source file, so the ids
// have to stay below the discs they are made from.
const QString IdA = musicBrainzDiscId(DiscA);
const QString IdB = musicBrainzDiscId(DiscB);

// Counts the lookup's warnings on their way to QtTest's own handler, which still checks them.
QtMessageHandler testHandler = nullptr;
// Set back to 0 before each test or data row, so the tests compare it with an absolute count.
int lookupWarnings = 0;

// Every message is passed on, counted or not: without that, failOnWarning and ignoreMessage would
// no longer see any.
void countingHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && qstrcmp(context.category, "spindeck.lookup") == 0)
        ++lookupWarnings;
    testHandler(type, context, message);
}
} // namespace

// Runs the real TitleLookup against a local stub server and a cache folder in a temporary home.
// Each test starts with no cache and a new stub that knows both discs. It then sets other answers
// if it needs them, creates its signal spies and announces expected warnings, and only then calls
// lookUp, since the results arrive through the event loop. What was asked is checked at the stub,
// what was kept through a separate TitleCache.
class TestTitleLookup : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs no test function when this one fails, so each check here also protects what
    // follows it.
    void initTestCase()
    {
        // A proxy named in the environment could draw the requests away from the local stub.
        for (const char *proxy : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
            qunsetenv(proxy);
        QVERIFY(m_home.isValid());
        // Must come before the first TitleCache is made. The next check proves that the cache
        // follows the variable: init deletes that folder with all its contents, which must not be
        // the user's own cache.
        qputenv("XDG_CACHE_HOME", m_home.path().toUtf8());
        QCOMPARE(TitleCache().directory(), m_home.path() + QStringLiteral("/spindeck"));
        QVERIFY(!IdA.isEmpty() && !IdB.isEmpty());
        testHandler = qInstallMessageHandler(countingHandler);
    }

    // If initTestCase stopped before installing the counter, testHandler is still null, and
    // passing null brings back Qt's default handler.
    void cleanupTestCase() { qInstallMessageHandler(testHandler); }

    void init()
    {
        // The pattern matches any warning that has text, so a test that expects one has to
        // announce it with ignoreMessage first. QtTest forgets this setting after each test
        // function, which is why it is made here.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        lookupWarnings = 0;
        // Removing a folder that does not exist counts as success, so the first test passes this
        // too.
        QVERIFY(QDir(TitleCache().directory()).removeRecursively());
        // A new stub starts with no requests recorded, so the tests can compare absolute numbers
        // of them.
        m_stub = std::make_unique<StubServer>();
        m_stub->answer(IdA, {{200, found(DiscA, QStringLiteral("Album A"))}});
        m_stub->answer(IdB, {{200, found(DiscB, QStringLiteral("Album B"))}});
    }

    void titlesAreReportedAndKept()
    {
        const auto lookup = makeLookup();
        QSignalSpy spy(lookup.get(), &TitleLookup::titlesFound);
        lookup->lookUp(DiscA);
        QVERIFY(spy.wait());
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy[0][0].toString(), IdA);
        QCOMPARE(spy[0][1].value<DiscTitles>(), titlesOf(DiscA, QStringLiteral("Album A")));

        QCOMPARE(m_stub->requests().size(), 1);
        const StubServer::Request request = m_stub->requests().first();
        // Compared as a whole, so a change in the order of the query parameters fails as well.
        QCOMPARE(
            request.target, "/ws/2/discid/" + IdA.toLatin1() + "?inc=artists+recordings&fmt=json");
        QCOMPARE(request.userAgent, QByteArray("spindeck/9.8 ( someone@example.org )"));
        // Read back through a new TitleCache, which shows that the titles reached the disk and not
        // just the signal.
        QCOMPARE(TitleCache().read(IdA),
            std::optional<DiscTitles>(titlesOf(DiscA, QStringLiteral("Album A"))));
    }

    void theSameDiscAgainComesFromTheCache()
    {
        {
            // The inner block destroys the first lookup, so the second can know the disc only from
            // the cache folder, as after a restart of the program.
            const auto lookup = makeLookup();
            QSignalSpy spy(lookup.get(), &TitleLookup::titlesFound);
            lookup->lookUp(DiscA);
            QVERIFY(spy.wait());
        }
        const auto nextStart = makeLookup();
        QSignalSpy spy(nextStart.get(), &TitleLookup::titlesFound);
        nextStart->lookUp(DiscA);
        // A cached result is delivered later as well, so callers get it the same way whether or
        // not the network was needed.
        QCOMPARE(spy.size(), 0); // not from within lookUp
        QVERIFY(spy.wait());
        QCOMPARE(spy[0][0].toString(), IdA);
        QCOMPARE(spy[0][1].value<DiscTitles>(), titlesOf(DiscA, QStringLiteral("Album A")));
        // The one request is that of the first lookup. The stub would have answered a second one
        // just as well, so only this count shows that the cache was used.
        QCOMPARE(m_stub->requests().size(), 1);
    }

    void notFoundIsKeptAndNotAskedAgain()
    {
        m_stub->answer(
            IdA, {{404, R"({"error":"Not Found","help":"For usage, please see: ..."})"}});
        {
            const auto lookup = makeLookup();
            QSignalSpy spy(lookup.get(), &TitleLookup::titlesFound);
            lookup->lookUp(DiscA);
            QTRY_VERIFY(TitleCache().read(IdA).has_value());
            // An empty DiscTitles is the mark for "asked, and unknown". It differs from nullopt,
            // which means that nothing is kept and the server has to be asked.
            QCOMPARE(TitleCache().read(IdA), std::optional<DiscTitles>(DiscTitles {}));
            QCOMPARE(spy.size(), 0);
        }
        const auto nextStart = makeLookup();
        QSignalSpy spy(nextStart.get(), &TitleLookup::titlesFound);
        // The kept mark is reported through notFound and not as titles that happen to be empty.
        QSignalSpy notFound(nextStart.get(), &TitleLookup::notFound);
        nextStart->lookUp(DiscA);
        QVERIFY(notFound.wait());
        QCOMPARE(notFound[0][0].toString(), IdA);
        QCOMPARE(spy.size(), 0);
        QCOMPARE(m_stub->requests().size(), 1);
    }

    void anUnreadableCacheEntryIsAskedForAndReplaced()
    {
        // init has removed the cache folder, so it must be made before a file can be put there.
        QVERIFY(QDir().mkpath(TitleCache().directory()));
        QFile file(TitleCache().filePath(IdA));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Ends inside a string, as a write that was cut off would, so the entry cannot be parsed.
        file.write("{\"version\":1,\"discId\":\"");
        file.close();

        const auto lookup = makeLookup();
        QSignalSpy spy(lookup.get(), &TitleLookup::titlesFound);
        lookup->lookUp(DiscA);
        QVERIFY(spy.wait());
        QCOMPARE(m_stub->requests().size(), 1);
        QCOMPARE(TitleCache().read(IdA),
            std::optional<DiscTitles>(titlesOf(DiscA, QStringLiteral("Album A"))));
    }

    void aRetryAfter503Succeeds()
    {
        // The stub hands out the responses in order: the first request gets the 503, the retry
        // gets the titles.
        m_stub->answer(IdA, {{503, "busy"}, {200, found(DiscA, QStringLiteral("Album A"))}});
        const auto lookup = makeLookup();
        QSignalSpy spy(lookup.get(), &TitleLookup::titlesFound);
        lookup->lookUp(DiscA);
        QVERIFY(spy.wait());
        QCOMPARE(spy[0][1].value<DiscTitles>(), titlesOf(DiscA, QStringLiteral("Album A")));
        QCOMPARE(m_stub->requests().size(), 2);
        const qint64 gap = m_stub->requests()[1].atMs - m_stub->requests()[0].atMs;
        // The retry is due after 100 ms. With 25 ms allowed for jitter, a gap of 75 ms is the
        // least that passes.
        QVERIFY2(gap >= Fast.retryDelayMs - ArrivalJitterMs, qPrintable(QString::number(gap)));
    }

    // Each row gives the stub's responses, the number of requests they must lead to and a piece of
    // the warning. A single response serves every request. Failures that may pass, such as a 503
    // or a timeout, use up the retries; an answer that would be as bad the next time is asked for
    // once.
    void failures_data()
    {
        QTest::addColumn<QList<StubServer::Response>>("responses");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("logged");

        // The first request and two retries make 3.
        const int all = 1 + Fast.maxRetries;
        QTest::newRow("503 each time") << QList<StubServer::Response> {{503, "busy"}} << all
                                       << QStringLiteral("HTTP status 503");
        // No byte arrives at all, so the transfer timeout of 300 ms ends each try.
        QTest::newRow("a server that never answers") << QList<StubServer::Response> {
            {200, {}, 0, true}} << all << QStringLiteral("Operation canceled");
        QTest::newRow("a body cut short")
            << QList<StubServer::Response> {{200, "{\"releases\":[{\"title\":\"Al"}} << 1
            << QStringLiteral("not JSON");
        QTest::newRow("400") << QList<StubServer::Response> {{400, "{}"}} << 1
                             << QStringLiteral("HTTP status 400");
        QTest::newRow("over 2 MiB")
            << QList<StubServer::Response> {{200, QByteArray(qsizetype(3) * 1024 * 1024, ' ')}} << 1
            << QStringLiteral("larger than");
        QTest::newRow("a body that never ends") << QList<StubServer::Response> {{200,
            QByteArray(qsizetype(64) * 1024, ' '), 0, false, {}, StubServer::Response::Endless}}
                                                << 1 << QStringLiteral("larger than");
        // Every byte that arrives restarts the transfer timeout, so only the deadline for the
        // whole request, 1000 ms, can end this.
        QTest::newRow("a body that drips, never timing out")
            << QList<StubServer::Response> {{200, "{\"releases\":[]}", 0, false, {},
                   StubServer::Response::Drip}}
            << all << QStringLiteral("no whole answer within 1000 ms");
        // The target is the address just asked for, so each request leads to the next until the
        // limit: with 3 redirects allowed, the fourth request is the last.
        QTest::newRow("a redirect loop")
            << QList<StubServer::Response> {{302, {}, 0, false,
                   "/ws/2/discid/" + IdA.toLatin1() + "?inc=artists+recordings&fmt=json"}}
            << 1 + MaxRedirects << QStringLiteral("more than 3 redirects");
    }
    void failures()
    {
        QFETCH(QList<StubServer::Response>, responses);
        QFETCH(int, requests);
        QFETCH(QString, logged);
        m_stub->answer(IdA, responses);
        const auto lookup = makeLookup();
        QSignalSpy spy(lookup.get(), &TitleLookup::titlesFound);
        QSignalSpy gaveUp(lookup.get(), &TitleLookup::gaveUp);
        // Ids may contain a dot, so the id is escaped. The text from the row is not, and is read
        // as part of the pattern.
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression(QStringLiteral("^no titles for disc %1 .*%2")
                                   .arg(QRegularExpression::escape(IdA), logged)));
        lookup->lookUp(DiscA);
        // The dripping body is the slowest row: its requests come at about 0, 1100 and 2300 ms,
        // within the 5 seconds that QTRY_COMPARE waits by default.
        QTRY_COMPARE(m_stub->requests().size(), requests);
        // The back-off doubles, and the answers are not asked for faster than it; redirects
        // wait their turn too.
        const bool retried = responses.constFirst().status != 302;
        for (int i = 1; i < requests; ++i) {
            const qint64 gap = m_stub->requests()[i].atMs - m_stub->requests()[i - 1].atMs;
            // Retries wait 100 ms and then 200 ms, while each redirect waits just the 50 ms
            // interval. The jitter allowance is taken off below.
            const int least = retried ? Fast.retryDelayMs << (i - 1) : Fast.requestIntervalMs;
            QVERIFY2(gap >= least - ArrivalJitterMs, qPrintable(QString::number(gap)));
        }
        QTRY_COMPARE(gaveUp.size(), 1);
        QCOMPARE(gaveUp[0][0].toString(), IdA);

        // Given up: no more requests, said once, and nothing kept.
        QTest::qWait(150);
        QCOMPARE(m_stub->requests().size(), requests);
        QCOMPARE(lookupWarnings, 1);
        QCOMPARE(gaveUp.size(), 1);
        QCOMPARE(spy.size(), 0);
        // Unlike a 404, a failure leaves no entry, so a later start asks again.
        QCOMPARE(TitleCache().read(IdA), std::nullopt);
    }

    void anEndlessBodyLeavesMemoryFlat()
    {
        m_stub->answer(IdA,
            {{200, QByteArray(qsizetype(64) * 1024, ' '), 0, false, {},
                StubServer::Response::Endless}});
        // The peak only ever rises, so it has to be read before the lookup starts. The difference
        // then covers the transfer.
        const long peakBeforeKb = peakRssKb();
        const auto lookup = makeLookup();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("larger than")));
        lookup->lookUp(DiscA);
        QTRY_COMPARE(lookupWarnings, 1);
        // The server did send more than the limit: it was cut, not finished.
        QVERIFY(m_stub->streamedBytes() > MaxResponseSize);
        // Once the connection is gone nothing more is sent, so the second reading of the peak
        // covers the whole transfer.
        QTRY_COMPARE(m_stub->openConnections(), 0);
        const long grownKb = peakRssKb() - peakBeforeKb;
        // The limit of 16 MiB leaves ample room for an answer cut at 2 MiB, and for the stub,
        // whose memory counts too because it is part of this process.
        QVERIFY2(grownKb < 16L * 1024, qPrintable(QStringLiteral("%1 KiB").arg(grownKb)));
    }

    void redirects_data()
    {
        QTest::addColumn<bool>("toAnotherServer");
        QTest::addColumn<bool>("followed");
        QTest::newRow("to the same server, followed") << false << true;
        QTest::newRow("to another server, refused") << true << false;
    }
    void redirects()
    {
        QFETCH(bool, toAnotherServer);
        QFETCH(bool, followed);
        // The other server has a good answer ready, so following the redirect there would show up
        // as titles found.
        StubServer other;
        other.answer(IdA, {{200, found(DiscA, QStringLiteral("Album A"))}});
        // The added "&moved" makes the second request differ from the first, which proves that the
        // Location was used and the old address not simply asked again.
        const QByteArray target
            = "/ws/2/discid/" + IdA.toLatin1() + "?inc=artists+recordings&fmt=json&moved";
        // A path alone stays on the server that sent it; with the other stub's address in front it
        // leaves that server.
        const QByteArray location = toAnotherServer ? other.url().toEncoded() + target : target;
        m_stub->answer(
            IdA, {{302, {}, 0, false, location}, {200, found(DiscA, QStringLiteral("Album A"))}});
        const auto lookup = makeLookup();
        QSignalSpy spy(lookup.get(), &TitleLookup::titlesFound);
        QSignalSpy gaveUp(lookup.get(), &TitleLookup::gaveUp);
        if (!followed)
            QTest::ignoreMessage(QtWarningMsg,
                QRegularExpression(QStringLiteral("redirected from .* not followed")));
        lookup->lookUp(DiscA);
        // Exactly one of the two signals must come; the next check says which.
        QTRY_COMPARE(spy.size() + gaveUp.size(), 1);
        QCOMPARE(spy.size(), int(followed));
        QCOMPARE(m_stub->requests().size(), followed ? 2 : 1);
        if (followed)
            QCOMPARE(m_stub->requests()[1].target, target);
        QTest::qWait(100);
        QVERIFY(other.requests().isEmpty());
    }

    void onlyTheFirstDiscCounts()
    {
        m_stub->answer(IdA, {{503, "busy"}});
        const auto lookup = makeLookup();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("HTTP status 503")));
        // Asked again while retrying, for the same disc and another: neither starts over.
        QTimer again;
        // These calls go on every 10 ms, during the retries and also after the lookup has given
        // up, until the test ends. Any of them starting over would raise the request count.
        connect(&again, &QTimer::timeout, lookup.get(), [&lookup] {
            lookup->lookUp(DiscA);
            lookup->lookUp(DiscB);
        });
        again.start(10);
        lookup->lookUp(DiscA);
        QTRY_COMPARE(lookupWarnings, 1);
        QTest::qWait(150);
        QCOMPARE(m_stub->requests().size(), 1 + Fast.maxRetries);
        // The stub has titles for DiscB, so it is the lookup that ignores the second disc.
        QCOMPARE(m_stub->requestsFor(IdB), 0);
    }

    void anUnreachableServerIsLoggedOnce()
    {
        // Listening for a moment yields a free port number. Once the socket is closed nobody
        // answers there, and a connection is refused at once instead of timing out.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const QUrl url(QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort()));
        closed.close();
        TitleLookup lookup(Version, Contact, {true, url}, Fast);
        QSignalSpy spy(&lookup, &TitleLookup::titlesFound);
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(QStringLiteral("^no titles for disc .*refused")));
        lookup.lookUp(DiscA);
        QTRY_COMPARE(lookupWarnings, 1);
        QTest::qWait(150);
        QCOMPARE(lookupWarnings, 1);
        QCOMPARE(spy.size(), 0);
    }

    // A retry due sooner than the interval allows waits for it.
    void atMostOneRequestPerInterval()
    {
        m_stub->answer(IdA, {{503, "busy"}, {200, found(DiscA, QStringLiteral("Album A"))}});
        LookupTiming timing = Fast;
        // The retry is due after 10 ms but the interval ends after 300, so the longer wait has to
        // win. With the jitter allowance, 275 ms passes.
        timing.requestIntervalMs = 300;
        timing.retryDelayMs = 10;
        const auto lookup = makeLookup(true, timing);
        QSignalSpy spy(lookup.get(), &TitleLookup::titlesFound);
        lookup->lookUp(DiscA);
        QVERIFY(spy.wait());
        QCOMPARE(spy[0][1].value<DiscTitles>(), titlesOf(DiscA, QStringLiteral("Album A")));
        QCOMPARE(m_stub->requests().size(), 2);
        // Measured where the requests arrive, which may be a little later than they left.
        const qint64 gap = m_stub->requests()[1].atMs - m_stub->requests()[0].atMs;
        QVERIFY2(gap >= 300 - ArrivalJitterMs, qPrintable(QString::number(gap)));
    }

    void nothingIsAsked_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<Toc>("toc");
        QTest::newRow("turned off, though the cache knows the disc") << false << DiscA;
        // Its single track is marked as not audio, so there are no titles to look for even though
        // the lookup is turned on.
        QTest::newRow("a disc without audio") << true << Toc {{{1, 0, false}}, 30000};
    }
    void nothingIsAsked()
    {
        QFETCH(bool, enabled);
        QFETCH(Toc, toc);
        // For the first row the titles are there to be found, so silence shows that a lookup
        // turned off does not report from the cache either.
        QVERIFY(TitleCache().write(IdA, titlesOf(DiscA, QStringLiteral("Album A"))));
        const auto lookup = makeLookup(enabled);
        QSignalSpy spy(lookup.get(), &TitleLookup::titlesFound);
        lookup->lookUp(toc);
        QTest::qWait(200);
        QCOMPARE(spy.size(), 0);
        QCOMPARE(m_stub->requests().size(), 0);
    }

private:
    // The highest resident memory of the whole process so far, which Linux gives in KiB.
    static long peakRssKb()
    {
        rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_maxrss;
    }

    // Short waits whose order matters. The transfer timeout is below the deadline, so a silent
    // server meets the first and a dripping one the second. The retry delay is above the interval,
    // so the gaps between retries show the back-off and not the interval.
    static constexpr LookupTiming Fast {.transferTimeoutMs = 300,
        .requestDeadlineMs = 1000,
        .requestIntervalMs = 50,
        .retryDelayMs = 100,
        .maxRetries = 2};

    // Each call gives an independent lookup on the same cache folder and the current stub, so a
    // second call stands for the next start of the program. The stub must have been made by init
    // before.
    std::unique_ptr<TitleLookup> makeLookup(bool enabled = true, const LookupTiming &timing = Fast)
    {
        return std::make_unique<TitleLookup>(
            Version, Contact, LookupSettings {enabled, m_stub->url()}, timing);
    }

    QTemporaryDir m_home;
    std::unique_ptr<StubServer> m_stub;
};

// Needs an event loop for the network and timers, but no display.
QTEST_GUILESS_MAIN(TestTitleLookup)
#include "tst_titlelookup.moc"
