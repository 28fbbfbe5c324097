// SPDX-License-Identifier: GPL-3.0-or-later
// The lookup program as the player runs it: its arguments, its settings and cache in the user's
// folders, its answer on stdout, against a hostile stand-in for the server on 127.0.0.1.

#include "accurateripcache.h"
#include "covercache.h"
#include "coverpicture.h"
#include "dbaranswer.h"
#include "discidresponse.h"
#include "jpegfixtures.h"
#include "lookupnews.h"
#include "markedpicture.h"
#include "musicbrainzanswer.h"
#include "musicbrainzdiscid.h"
#include "stubserver.h"
#include "titlecache.h"
#include "titlelookup.h"
#include "titlesentry.h"
#include "titlesformat.h"
#include "tocarguments.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <limits>
#include <memory>

#include <sys/resource.h>
#include <sys/stat.h>

Q_DECLARE_METATYPE(StubServer::Response)

namespace {
const QString Program = QStringLiteral(SPINDECK_LOOKUP_PROGRAM);
constexpr int S = FramesPerSecond;
const Toc Disc {{{1, 0, true}, {2, 60 * S, true}, {3, 400 * S, false}}, 500 * S};
const QString Id = musicBrainzDiscId(Disc);
const AccurateRipDiscId ArId = accurateRipDiscId(Disc);
// Measured where the requests arrive, which may be a little later than they left on a busy
// machine.
constexpr int ArrivalJitterMs = 50;
constexpr int RunMs = 30000;

enum Exit { Answered = 0, Failed = 1, Usage = 2, TurnedOff = 3 };

const QString FrCover = QStringLiteral("/release/") + FrEdition + QStringLiteral("/front-500");
const QByteArray Marker = "MARKER-5b1e-served-comment";

// A JPEG of 1200 x 900 pixels with Marker as its comment and after its end.
QByteArray servedPicture()
{
    return markedPicture({1200, 900}, "jpeg", Marker) + Marker;
}

// The most a lookup program may hold at its peak, whatever it was sent. The sanitized build maps
// shadow memory and keeps freed blocks in quarantine, which a plain build hands back; a program
// that kept an endless answer would still outgrow its bound within seconds.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 ChildPeakLimitKb = 160L * 1024;
#else
constexpr qint64 ChildPeakLimitKb = 64L * 1024;
#endif

// The CPU time of the children this test waited for, so far.
std::chrono::microseconds childrenCpu()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

qint64 childrenPeakKb()
{
    rusage usage {};
    // Unknown counts as too much.
    return getrusage(RUSAGE_CHILDREN, &usage) == 0 ? usage.ru_maxrss
                                                   : std::numeric_limits<qint64>::max();
}

DiscTitles albumTitles()
{
    DiscTitles titles {QStringLiteral("Album"), QStringLiteral("Artist"), {}};
    titles.discNumber = 1;
    for (int track : {1, 2})
        titles.tracks.insert(track, {QStringLiteral("Track %1").arg(track), {}});
    return titles;
}
} // namespace

class TestLookupProgram : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<StubServer> m_stub;
    std::unique_ptr<StubServer> m_images; // the archive's image host, on another address
    std::unique_ptr<StubServer> m_accurateRip; // the AccurateRip server, on a third
    QByteArray m_output;
    QByteArray m_errors;

    QString settingsPath() const
    {
        return m_home->filePath(QStringLiteral("config/spindeck/spindeck.conf"));
    }
    // The user's cache folder, as the program finds it.
    QString cacheRoot() const { return m_home->filePath(QStringLiteral("cache")); }
    QString cachePath() const { return TitleCache(cacheRoot()).filePath(Id); }
    AccurateRipCache accurateRipCache() const { return AccurateRipCache(cacheRoot()); }
    // Where the program asks for the disc's AccurateRip entry.
    QString accurateRipPath() const { return accurateRipUrl(m_accurateRip->url(), ArId).path(); }
    void writeSettings(const QByteArray &enabled)
    {
        QFile settings(settingsPath());
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("[lookup]\nenabled=" + enabled + "\nserver=" + m_stub->url().toEncoded()
            + "\ncoverart=" + m_stub->url().toEncoded()
            + "\naccuraterip=" + m_accurateRip->url().toEncoded() + "\n");
    }
    // The program started as the player starts it, with the user's folders in m_home.
    std::unique_ptr<QProcess> start(const QStringList &arguments = tocArguments(Disc))
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home->filePath("config"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home->filePath("cache"));
        for (const char *category : {"LC_ALL", "LC_NUMERIC", "LC_MESSAGES"})
            environment.remove(QString::fromLatin1(category));
        environment.insert(QStringLiteral("LANG"), QStringLiteral("fr_FR.UTF-8"));
        for (const char *proxy : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
            environment.remove(QString::fromLatin1(proxy));
        process->setProcessEnvironment(environment);
        process->start(Program, arguments);
        return process;
    }
    // Runs the program to its end, serving the stub meanwhile; its exit status.
    int run(const QStringList &arguments = tocArguments(Disc))
    {
        const std::unique_ptr<QProcess> process = start(arguments);
        if (!process->waitForStarted())
            return -1;
        if (!QTest::qWaitFor(
                [&process] { return process->state() == QProcess::NotRunning; }, RunMs)) {
            process->kill();
            process->waitForFinished();
            return -1;
        }
        m_output = process->readAllStandardOutput();
        m_errors = process->readAllStandardError();
        return process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    }
    // The lines the program said, in order.
    QList<QByteArray> lines() const { return m_output.split('\n').mid(0, m_output.count('\n')); }
    // The titles the program said: its one line that is not about something kept.
    std::optional<DiscTitles> titlesSaid() const
    {
        QList<QByteArray> entries = lines();
        entries.removeIf([](const QByteArray &line) { return keptFromLine(line).has_value(); });
        return entries.size() == 1 ? titlesFromEntry(entries.constFirst(), Id) : std::nullopt;
    }
    // What the program said it kept, in order.
    QList<LookupKept> keptSaid() const
    {
        QList<LookupKept> kept;
        for (const QByteArray &line : lines()) {
            if (const std::optional<LookupKept> what = keptFromLine(line))
                kept.append(*what);
        }
        return kept;
    }

private slots:
    void initTestCase() { QVERIFY(!Id.isEmpty()); }

    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
        QVERIFY(QDir(m_home->path()).mkpath(QStringLiteral("config/spindeck")));
        m_stub = std::make_unique<StubServer>();
        m_images = std::make_unique<StubServer>(QHostAddress(QStringLiteral("127.0.0.2")));
        m_accurateRip = std::make_unique<StubServer>(QHostAddress(QStringLiteral("127.0.0.3")));
        m_stub->answer(Id,
            {{200,
                musicBrainzAnswer(Disc, QStringLiteral("Album"), QStringLiteral("Artist"),
                    QStringLiteral("Track %1"))}});
    }

    void answers_data()
    {
        QTest::addColumn<QList<StubServer::Response>>("responses");
        QTest::addColumn<bool>("found");
        QTest::newRow("titles") << QList<StubServer::Response> {} << true;
        QTest::newRow("not found")
            << QList<StubServer::Response> {{404, R"({"error":"Not Found"})"}} << false;
    }
    void answers()
    {
        QFETCH(QList<StubServer::Response>, responses);
        QFETCH(bool, found);
        if (!responses.isEmpty())
            m_stub->answer(Id, responses);
        writeSettings("yes");
        QCOMPARE(run(), int(Answered));
        const DiscTitles expected = found ? albumTitles() : DiscTitles {};
        QCOMPARE(titlesSaid(), std::optional<DiscTitles>(expected));
        QCOMPARE(m_stub->requestsFor(Id), 1);
        QVERIFY(m_stub->requests().constFirst().userAgent.startsWith("spindeck/"));

        // Kept, "not found" too: the next run sends nothing.
        QCOMPARE(run(), int(Answered));
        QCOMPARE(titlesSaid(), std::optional<DiscTitles>(expected));
        QCOMPARE(m_stub->requestsFor(Id), 1);
    }

    void nothingIsSentWhenOff_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::newRow("enabled=no")
            << QByteArray("[lookup]\nenabled=no\nserver=%1\naccuraterip=%2\n");
        QTest::newRow("enabled=Off")
            << QByteArray("[lookup]\nenabled=Off\nserver=%1\naccuraterip=%2\n");
        QTest::newRow("enabled=maybe")
            << QByteArray("[lookup]\nenabled=maybe\nserver=%1\naccuraterip=%2\n");
        QTest::newRow("a server that is no address")
            << QByteArray("[lookup]\nenabled=yes\nserver=gopher://%1\naccuraterip=%2\n");
    }
    void nothingIsSentWhenOff()
    {
        QFETCH(QByteArray, settings);
        QFile file(settingsPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QString::fromLatin1(settings)
                       .arg(m_stub->url().toString(), m_accurateRip->url().toString())
                       .toUtf8());
        file.close();
        QCOMPARE(run(), int(TurnedOff));
        QVERIFY(m_output.isEmpty());
        QTest::qWait(100);
        QVERIFY(m_stub->requests().isEmpty());
        QVERIFY(m_accurateRip->requests().isEmpty());
    }

    void wrongArgumentsAreRefused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("none") << QStringList {};
        QTest::newRow("no tracks") << QStringList {QStringLiteral("16875")};
        QTest::newRow("a name, not a frame")
            << QStringList {QStringLiteral("16875"), QStringLiteral("1:/etc/passwd")};
        QTest::newRow("an option") << QStringList {QStringLiteral("--help")};
        QTest::newRow("only data")
            << QStringList {QStringLiteral("16875"), QStringLiteral("1:0:data")};
        const QString only = QString::fromLatin1(AccurateRipOnlyOption);
        QTest::newRow("the option alone") << QStringList {only};
        QTest::newRow("the option after the disc") << tocArguments(Disc) + QStringList {only};
        QTest::newRow("the option twice") << QStringList {only, only} + tocArguments(Disc);
        QTest::newRow("another word for it")
            << QStringList {QStringLiteral("--only=titles")} + tocArguments(Disc);
        QTest::newRow("the option in two")
            << QStringList {QStringLiteral("--only"), QStringLiteral("accuraterip")}
                + tocArguments(Disc);
        QTest::newRow("the option in capitals")
            << QStringList {only.toUpper()} + tocArguments(Disc);
    }
    void wrongArgumentsAreRefused()
    {
        QFETCH(QStringList, arguments);
        writeSettings("yes");
        QCOMPARE(run(arguments), int(Usage));
        QVERIFY(m_stub->requests().isEmpty());
        QVERIFY(m_accurateRip->requests().isEmpty());
    }

    // What is planted in the user's folders holds nothing up and is written through by nothing.
    void plantedFiles_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("exit");
        QTest::newRow("a link as the cache entry")
            << QStringLiteral("cache") << QStringLiteral("link") << int(Answered);
        QTest::newRow("a named pipe as the cache entry")
            << QStringLiteral("cache") << QStringLiteral("fifo") << int(Answered);
        QTest::newRow("a named pipe as the settings file")
            << QStringLiteral("settings") << QStringLiteral("fifo") << int(TurnedOff);
        QTest::newRow("a link as the settings file")
            << QStringLiteral("settings") << QStringLiteral("link") << int(TurnedOff);
    }
    void plantedFiles()
    {
        QFETCH(QString, where);
        QFETCH(QString, kind);
        QFETCH(int, exit);
        const QString target = m_home->filePath(QStringLiteral("precious"));
        const QByteArray precious = "[lookup]\nenabled=true\nserver=" + m_stub->url().toEncoded();
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(precious);
        file.close();
        QString path = settingsPath();
        if (where == u"cache") {
            writeSettings("on");
            path = cachePath();
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        }
        if (kind == u"fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else
            QVERIFY(QFile::link(target, path));

        QCOMPARE(run(), exit);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), precious);
        if (where == u"cache") {
            // Taken for a miss: asked, and kept in a file of the program's own.
            QCOMPARE(m_stub->requestsFor(Id), 1);
            QCOMPARE(TitleCache(cacheRoot()).read(Id), std::optional<DiscTitles>(albumTitles()));
            QVERIFY(QFileInfo(path).isFile() && !QFileInfo(path).isSymLink());
        } else {
            QVERIFY(m_stub->requests().isEmpty());
            QVERIFY(m_errors.contains("cannot read the settings"));
        }
    }

    // A cache folder that is a link is neither read nor written through, nor is one below a
    // link; the titles come all the same.
    void linkedCacheFolders_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("the covers folder") << QStringLiteral("spindeck/covers");
        QTest::newRow("the AccurateRip folder") << QStringLiteral("spindeck/accuraterip");
        QTest::newRow("the lookup's folder") << QStringLiteral("spindeck");
    }
    void linkedCacheFolders()
    {
        QFETCH(QString, folder);
        const QString elsewhere = m_home->filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(elsewhere));
        const QString link = cacheRoot() + u'/' + folder;
        QVERIFY(QDir().mkpath(QFileInfo(link).path()));
        QVERIFY(QFile::link(elsewhere, link));
        m_stub->answer(Id, {{200, compilationAnswer(Disc)}});
        m_stub->answer(FrCover, {{200, servedPicture()}});
        m_accurateRip->answer(
            accurateRipPath(), {{200, dbarAnswer(ArId, {{{{3, 1, 2}, {4, 5, 6}}}})}});
        writeSettings("true");

        QCOMPARE(run(), int(Answered));
        QCOMPARE(titlesSaid()->release, FrEdition);
        QCOMPARE(m_stub->requestsFor(FrCover), 1);
        QCOMPARE(m_accurateRip->requests().size(), 1);
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList {});
        QVERIFY2(m_errors.contains("cannot use the cache folder"), m_errors.constData());
    }

    // The program's memory stays flat while the server sends without end, and it gives up.
    void anEndlessAnswerIsCut()
    {
        m_stub->answer(Id,
            {{200, QByteArray(qsizetype(64) * 1024, ' '), 0, false, {},
                StubServer::Response::Endless}});
        writeSettings("true");
        QCOMPARE(run(), int(Failed));
        QVERIFY(m_errors.contains("larger than"));
        QVERIFY(m_stub->streamedBytes() > MaxResponseSize);
        QCOMPARE(m_stub->requestsFor(Id), 1);
        // The largest of the children this test waited for: only lookup programs.
        QVERIFY2(childrenPeakKb() < ChildPeakLimitKb,
            qPrintable(QStringLiteral("peak %1 KiB").arg(childrenPeakKb())));
    }

    // A French user gets the French edition of a compilation, and its cover, from the image host
    // the archive redirects to; what is kept is the picture alone, and the next run asks nobody.
    void theEditionAndItsCover()
    {
        QVERIFY(m_images->url().host() == u"127.0.0.2");
        m_stub->answer(Id, {{200, compilationAnswer(Disc)}});
        const QByteArray image = m_images->url().toEncoded() + "/img/front.jpg";
        m_stub->answer(FrCover, {{307, {}, 0, false, image}});
        m_images->answer(QStringLiteral("/img/front.jpg"), {{200, servedPicture()}});
        writeSettings("true");

        QCOMPARE(run(), int(Answered));
        const std::optional<DiscTitles> titles = titlesSaid();
        QVERIFY(titles);
        QCOMPARE(titles->title, u"Les Tubes de l'Année"_qs);
        QCOMPARE(titles->performer, u"Various Artists"_qs);
        QCOMPARE(titles->discNumber, 2);
        QCOMPARE(titles->release, FrEdition);
        QCOMPARE(titles->tracks.value(2).performer, u"Singer 2"_qs);
        QCOMPARE(m_stub->requestsFor(Id), 1);
        QVERIFY2(m_stub->requestsFor(FrCover) == 1, m_errors.constData());
        QCOMPARE(m_images->requests().size(), 1);
        const qint64 gap = m_stub->requests().last().atMs - m_stub->requests().first().atMs;
        QVERIFY2(gap >= 1000 - ArrivalJitterMs, qPrintable(QString::number(gap)));

        const CoverCache covers(cacheRoot());
        const QString cover = covers.cover(FrEdition);
        QVERIFY(!cover.isEmpty());
        QFile file(cover);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray kept = file.readAll();
        QVERIFY(!kept.contains(Marker));
        QImageReader reader(cover);
        QCOMPARE(reader.format(), QByteArray("png"));
        QCOMPARE(reader.size(), QSize(500, 375));
        QVERIFY(keptSaid().contains(LookupKept::Cover));

        // The next run: the titles and the cover are kept, nobody is asked.
        const qsizetype asked = m_stub->requests().size();
        QCOMPARE(run(), int(Answered));
        QCOMPARE(titlesSaid(), titles);
        QCOMPARE(m_stub->requests().size(), asked);
        QCOMPARE(m_images->requests().size(), 1);
    }

    // The titles are said the moment they are known: a cover archive and an AccurateRip server
    // that take the requests and never answer hold them up for nothing. The program goes on
    // waiting for them meanwhile, within their own deadlines.
    void titlesComeFirst()
    {
        m_stub->answer(Id, {{200, compilationAnswer(Disc)}});
        m_stub->answer(FrCover, {{200, {}, 0, true}});
        m_accurateRip->answer(accurateRipPath(), {{200, {}, 0, true}});
        writeSettings("true");
        QElapsedTimer clock;
        clock.start();
        const std::unique_ptr<QProcess> process = start();
        QVERIFY(process->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(process->canReadLine(), RunMs);
        qInfo("the titles after %lld ms", clock.elapsed());
        m_output = process->readLine();
        QCOMPARE(titlesSaid()->release, FrEdition);
        // Both were asked, and neither has answered: the program is still waiting on them.
        QTRY_VERIFY(m_stub->requestsFor(FrCover) == 1 && m_accurateRip->requests().size() == 1);
        QCOMPARE(process->state(), QProcess::Running);
        QVERIFY(process->readAllStandardOutput().isEmpty());
        process->kill();
        process->waitForFinished();
    }

    // A cover that cannot be had leaves the titles as they are, keeps nothing of what came, and
    // is asked for again only after a week. The program's memory stays flat meanwhile.
    void coversRefused_data()
    {
        QTest::addColumn<StubServer::Response>("image");
        QTest::newRow("none in the archive") << StubServer::Response {404, "Not found"};
        QTest::newRow("30 MB") << StubServer::Response {200,
            QByteArray(qsizetype(64) * 1024, '\xff'), 0, false, {}, StubServer::Response::Endless,
            qint64(30) * 1024 * 1024};
        QTest::newRow("no picture")
            << StubServer::Response {200, QByteArray("<html><body>Not a cover</body></html>")};
        QTest::newRow("endless") << StubServer::Response {200,
            QByteArray(qsizetype(64) * 1024, '\xff'), 0, false, {}, StubServer::Response::Endless};
        const QByteArray detailed = detailedJpeg({500, 500});
        QTest::newRow("a JPEG cut short")
            << StubServer::Response {200, detailed.left(detailed.size() / 2)};
        QTest::newRow("a progressive JPEG of 150,000 scans") << StubServer::Response {
            200, withScans(progressiveJpeg({2048, 2048}, Qt::gray, JpegColours::Grey), 150000)};
        QTest::newRow("a progressive CMYK JPEG of 4096 x 4096 pixels") << StubServer::Response {200,
            withFrameSize(
                progressiveJpeg({64, 64}, Qt::darkCyan, JpegColours::Cmyk), {4096, 4096})};
    }
    void coversRefused()
    {
        QFETCH(StubServer::Response, image);
        m_stub->answer(Id, {{200, compilationAnswer(Disc)}});
        m_stub->answer(
            FrCover, {{307, {}, 0, false, m_images->url().toEncoded() + "/img/front.jpg"}});
        m_images->answer(QStringLiteral("/img/front.jpg"), {image});
        writeSettings("true");

        const std::chrono::microseconds cpuBefore = childrenCpu();
        QCOMPARE(run(), int(Answered));
        qInfo("the lookup's CPU time: %.2f s; the lookups' peak so far: %lld KiB",
            double((childrenCpu() - cpuBefore).count()) / 1e6, childrenPeakKb());
        QCOMPARE(titlesSaid()->release, FrEdition);
        QVERIFY(!keptSaid().contains(LookupKept::Cover));
        QCOMPARE(m_images->requests().size(), 1);
        const QString covers = m_home->filePath(QStringLiteral("cache/spindeck/covers"));
        QCOMPARE(QDir(covers).entryList(QDir::Files), QStringList {FrEdition + u".none"_qs});
        QVERIFY2(childrenPeakKb() < ChildPeakLimitKb,
            qPrintable(QStringLiteral("peak %1 KiB").arg(childrenPeakKb())));

        const qsizetype asked = m_stub->requests().size();
        QCOMPARE(run(), int(Answered));
        QCOMPARE(m_stub->requests().size(), asked);
        QCOMPARE(m_images->requests().size(), 1);
        QVERIFY(!CoverCache(cacheRoot()).wanted(FrEdition));
        QVERIFY(
            CoverCache(cacheRoot())
                .wanted(FrEdition, QDateTime::currentDateTimeUtc().addDays(NoCoverAskAgainDays)));
    }

    // Beside the titles, the disc's AccurateRip entry is fetched once into the cache, where the
    // player finds it; the word that the server has none is kept too.
    void accurateRipEntry_data()
    {
        QTest::addColumn<bool>("known");
        QTest::newRow("the entry") << true;
        QTest::newRow("not in the database") << false;
    }
    void accurateRipEntry()
    {
        QFETCH(bool, known);
        const QList<AccurateRipResponse> responses {
            {{{3, 0x11111111, 0x21212121}, {3, 0x12121212, 0x22222222}}},
            {{{12, 0x31313131, 0x41414141}, {11, 0x32323232, 0x42424242}}}};
        if (known)
            m_accurateRip->answer(accurateRipPath(), {{200, dbarAnswer(ArId, responses)}});
        writeSettings("true");

        QCOMPARE(run(), int(Answered));
        QCOMPARE(titlesSaid(), std::optional(albumTitles()));
        QCOMPARE(keptSaid(), QList<LookupKept> {LookupKept::AccurateRip});
        QCOMPARE(m_accurateRip->requests().size(), 1);
        // Filed under the last three hex digits of its first ID (0xa410: 42000 frames).
        QCOMPARE(m_accurateRip->requests().constFirst().target,
            QByteArray("/accuraterip/0/1/4/dBAR-002-0000a410-0001da9d-1001f403.bin"));
        QVERIFY(m_accurateRip->requests().constFirst().userAgent.startsWith("spindeck/"));
        const AccurateRipDiscEntries expected = known
            ? AccurateRipDiscEntries {true,
                {{1, {responses[0].tracks[0], responses[1].tracks[0]}},
                    {2, {responses[0].tracks[1], responses[1].tracks[1]}}}}
            : AccurateRipDiscEntries {false, {}};
        QCOMPARE(accurateRipCache().entries(Disc), std::optional(expected));
        QVERIFY(m_errors.isEmpty());

        // Kept: the next run asks nobody.
        QCOMPARE(run(), int(Answered));
        QCOMPARE(m_accurateRip->requests().size(), 1);
        QCOMPARE(m_stub->requestsFor(Id), 1);
    }

    // When the player wants the AccurateRip entry alone (the disc has titles, of its own or kept
    // ones), neither MusicBrainz nor the cover archive is asked, whatever the title cache holds;
    // nothing is printed, and the entry is fetched and kept as before.
    void onlyTheAccurateRipEntry_data()
    {
        QTest::addColumn<bool>("titlesKept");
        QTest::newRow("titles unknown") << false;
        QTest::newRow("titles kept, their cover not") << true;
    }
    void onlyTheAccurateRipEntry()
    {
        QFETCH(bool, titlesKept);
        const QList<AccurateRipResponse> responses {
            {{{3, 0x11111111, 0x21212121}, {3, 0x12121212, 0x22222222}}}};
        m_accurateRip->answer(accurateRipPath(), {{200, dbarAnswer(ArId, responses)}});
        writeSettings("true");
        const TitleCache titles(cacheRoot());
        DiscTitles kept = albumTitles();
        kept.release = FrEdition;
        if (titlesKept)
            QVERIFY(titles.write(Id, kept));
        const QStringList arguments
            = QStringList {QString::fromLatin1(AccurateRipOnlyOption)} + tocArguments(Disc);

        QCOMPARE(run(arguments), int(Answered));
        QCOMPARE(lines(), QList<QByteArray> {keptLine(LookupKept::AccurateRip)});
        QVERIFY2(m_errors.isEmpty(), m_errors.constData());
        QCOMPARE(m_accurateRip->requests().size(), 1);
        QVERIFY(accurateRipCache().entries(Disc).has_value());
        QVERIFY(m_stub->requests().isEmpty());
        QCOMPARE(titles.read(Id), titlesKept ? std::optional(kept) : std::nullopt);

        // The entry kept: nobody is asked, and the program ends at once.
        QCOMPARE(run(arguments), int(Answered));
        QCOMPARE(m_accurateRip->requests().size(), 1);
        QVERIFY(m_stub->requests().isEmpty());
    }

    // Titles kept and their cover wanted: the program takes the release from the cache, fetches
    // the cover, and asks MusicBrainz nothing.
    void theCoverOfKeptTitles()
    {
        DiscTitles kept = albumTitles();
        kept.release = FrEdition;
        QVERIFY(TitleCache(cacheRoot()).write(Id, kept));
        m_stub->answer(FrCover, {{200, servedPicture()}});
        writeSettings("true");

        QCOMPARE(run(), int(Answered));
        QCOMPARE(titlesSaid(), std::optional(kept));
        QCOMPARE(m_stub->requestsFor(Id), 0);
        QVERIFY2(m_stub->requestsFor(FrCover) == 1, m_errors.constData());
        const CoverCache covers(cacheRoot());
        QVERIFY(!covers.cover(FrEdition).isEmpty());
    }

    // What is not the disc's whole entry is kept nowhere, said once, and asked for again at the
    // next run; the titles come as before, and the program's memory stays flat.
    void accurateRipRefused_data()
    {
        QTest::addColumn<StubServer::Response>("answer");
        const QByteArray whole = dbarAnswer(ArId, {{{{3, 1, 2}, {4, 5, 6}}}});
        QTest::newRow("cut short") << StubServer::Response {200, whole.chopped(1)};
        QTest::newRow("another disc's") << StubServer::Response {
            200, dbarAnswer({2, ArId.id1 + 1, ArId.id2, ArId.freeDb}, {{{{3, 1, 2}, {4, 5, 6}}}})};
        QTest::newRow("50 MB") << StubServer::Response {200, whole.repeated(1000), 0, false, {},
            StubServer::Response::Endless, qint64(50) * 1024 * 1024};
        QTest::newRow("endless") << StubServer::Response {
            200, whole.repeated(1000), 0, false, {}, StubServer::Response::Endless};
        QTest::newRow("a server error") << StubServer::Response {500, "busy"};
        QTest::newRow("a redirect to another host") << StubServer::Response {
            302, {}, 0, false, "http://127.0.0.2:9/accuraterip/dBAR-elsewhere.bin"};
    }
    void accurateRipRefused()
    {
        QFETCH(StubServer::Response, answer);
        m_accurateRip->answer(accurateRipPath(), {answer});
        writeSettings("true");

        QCOMPARE(run(), int(Answered));
        QCOMPARE(titlesSaid(), std::optional(albumTitles()));
        QVERIFY(keptSaid().isEmpty());
        QCOMPARE(m_accurateRip->requests().size(), 1);
        QVERIFY(!QDir(accurateRipCache().directory()).exists()
            || QDir(accurateRipCache().directory()).isEmpty());
        QCOMPARE(m_errors.count("no AccurateRip entry"), 1);
        QVERIFY2(childrenPeakKb() < ChildPeakLimitKb,
            qPrintable(QStringLiteral("peak %1 KiB").arg(childrenPeakKb())));

        QCOMPARE(run(), int(Answered));
        QCOMPARE(m_accurateRip->requests().size(), 2);
        QCOMPARE(m_stub->requestsFor(Id), 1);
    }

    // At most one request a second, redirects included, and never to another server.
    void redirects_data()
    {
        QTest::addColumn<bool>("toAnotherServer");
        QTest::addColumn<int>("requests");
        QTest::newRow("a loop") << false << 1 + MaxRedirects;
        QTest::newRow("to another server") << true << 1;
    }
    void redirects()
    {
        QFETCH(bool, toAnotherServer);
        QFETCH(int, requests);
        StubServer other;
        const QByteArray path
            = "/ws/2/discid/" + Id.toLatin1() + "?inc=artists+recordings&fmt=json";
        m_stub->answer(
            Id, {{302, {}, 0, false, toAnotherServer ? other.url().toEncoded() + path : path}});
        writeSettings("1");
        QCOMPARE(run(), int(Failed));
        QCOMPARE(m_stub->requests().size(), requests);
        for (int i = 1; i < requests; ++i) {
            const qint64 gap = m_stub->requests()[i].atMs - m_stub->requests()[i - 1].atMs;
            QVERIFY2(gap >= 1000 - ArrivalJitterMs, qPrintable(QString::number(gap)));
        }
        QVERIFY(other.requests().isEmpty());
        QVERIFY(m_errors.contains(toAnotherServer ? "not followed" : "redirects"));
    }
};

QTEST_GUILESS_MAIN(TestLookupProgram)
#include "tst_lookupprogram.moc"
