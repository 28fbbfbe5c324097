// SPDX-License-Identifier: GPL-3.0-or-later
// The player's side of AccurateRip: when the lookup program is wanted for a disc's entry, and
// what the device finds is kept in the AccurateRip cache for the next time.

#include "accurateripcache.h"
#include "accurateripfeed.h"
#include "dbaranswer.h"
#include "silentaudiooutput.h"
#include "tmediaplayer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
const QString Tones = QStringLiteral(SPINDECK_DISC_DIR "/tones.cue");
constexpr qint64 Day = qint64(24) * 3600;
using Verdict = AccurateRipResult::Verdict;

// Takes the standard parts and replaces only the factory for the audio output, so the player still
// reads the disc image by its usual path.
DeviceParts silentParts()
{
    DeviceParts parts = DeviceParts::standard();
    parts.makeOutput = [] { return std::make_unique<SilentAudioOutput>(); };
    return parts;
}
} // namespace

// Each test gets an empty cache directory and a player opened on the tones image. The tests
// prepare and inspect the cache through an AccurateRipCache of their own, while the feed under
// test works from the player's device.
class TestAccurateRipFeed : public QObject
{
    Q_OBJECT

private:
    // Declared before the device, so that at destruction the device goes first and its directory
    // last.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TMediaPlayer> m_device;
    Toc m_toc;

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // Set before the player is made, so that nothing is looked up in or written to the user's
        // own cache.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("cache"))));
        m_device = std::make_unique<TMediaPlayer>(Tones, silentParts());
        m_device->open();
        // The table of contents may come only after open() has returned, so it is polled for with
        // the event loop running.
        QTRY_VERIFY(!m_device->toc().isEmpty());
        m_toc = m_device->toc();
    }
    void cleanup() { m_device.reset(); }

    void wanted_data()
    {
        QTest::addColumn<QString>("kept"); // nothing, entry, mark
        QTest::addColumn<qint64>("markAge");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("wanted");
        const QString server = QStringLiteral("http://127.0.0.1:9");
        QTest::newRow("nothing kept") << "nothing" << qint64(0) << true << server << true;
        QTest::newRow("the entry kept") << "entry" << qint64(0) << true << server << false;
        // A mark 86400 seconds old still holds the lookup back, while one of 604800 seconds in the
        // next row no longer does.
        QTest::newRow("none, a day ago") << "mark" << Day << true << server << false;
        QTest::newRow("none, a week ago") << "mark" << 7 * Day << true << server << true;
        QTest::newRow("the lookup off") << "nothing" << qint64(0) << false << server << false;
        QTest::newRow("no AccurateRip server")
            << "nothing" << qint64(0) << true << QString() << false;
    }
    void wanted()
    {
        QFETCH(QString, kept);
        QFETCH(qint64, markAge);
        QFETCH(bool, enabled);
        QFETCH(QString, server);
        QFETCH(bool, wanted);
        const AccurateRipCache cache;
        const AccurateRipDiscId disc = accurateRipDiscId(m_toc);
        if (kept == u"entry") {
            // The outer braces hold one default response, so responses[0] exists for the loop
            // below.
            QList<AccurateRipResponse> responses {{}};
            for (int i = 0; i < disc.audioTracks; ++i)
                responses[0].tracks.append({2, quint32(i), quint32(i)});
            QVERIFY(cache.store(disc, dbarAnswer(disc, responses)));
        }
        if (kept == u"mark") {
            QVERIFY(cache.markNotFound(disc));
            // The mark lies beside the entry: the last four characters of the entry's path give
            // way to ".none". ReadWrite would create a missing file, so a wrong name here does not
            // fail at open().
            QFile mark(cache.filePath(disc).chopped(4) + QStringLiteral(".none"));
            QVERIFY(mark.open(QIODevice::ReadWrite));
            QVERIFY(mark.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-markAge),
                QFileDevice::FileModificationTime));
        }
        LookupSettings settings;
        settings.enabled = enabled;
        settings.accurateRip = QUrl(server);
        const AccurateRipFeed feed(m_device.get(), settings);
        QCOMPARE(feed.wanted(m_toc), wanted);
    }

    // What the device finds is kept for the disc, over what was kept before; a disc image names
    // no drive model, so no offset is kept for it.
    void resultsAreKept()
    {
        const AccurateRipCache cache;
        // Track 2 is kept beforehand and the device reports only track 1, so the final comparison
        // shows that new results are merged in and do not replace the whole set.
        QVERIFY(cache.storeResults(m_toc, {{2, {Verdict::NoMatch, 0, 0}}}));
        const AccurateRipFeed feed(m_device.get(), {});
        const QMap<int, AccurateRipResult> found {{1, {Verdict::Verified, 7, 6}}};
        // Taken in on the device's own thread, which then says that the results changed.
        m_device->addAccurateRipResults(m_toc, found);
        QTRY_COMPARE(m_device->accurateRipResults(), found);
        // Polled separately, as the cache may be written after the device already shows the
        // results.
        QTRY_COMPARE(cache.results(m_toc),
            (QMap<int, AccurateRipResult> {
                {1, {Verdict::Verified, 7, 6}}, {2, {Verdict::NoMatch, 0, 0}}}));
        QVERIFY(m_device->driveModel().isEmpty());
        QVERIFY(!QFile::exists(cache.directory() + QStringLiteral("/drives.json")));
    }
};

QTEST_GUILESS_MAIN(TestAccurateRipFeed)
#include "tst_accurateripfeed.moc"
