// SPDX-License-Identifier: GPL-3.0-or-later
// Where the covers are kept, and when the archive is asked again.

#include "covercache.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {
const QString Release = QStringLiteral("0e0f6d36-aaaa-4bbb-8ccc-dddddddddddd");
constexpr qint64 Day = qint64(24) * 3600;
} // namespace

class TestCoverCache : public QObject
{
    Q_OBJECT

private:
    std::optional<QTemporaryDir> m_dir;
    std::optional<CoverCache> m_cache;

private slots:
    void init()
    {
        QVERIFY(m_dir.emplace().isValid());
        m_cache.emplace(m_dir->path());
    }

    void wantedUntilKept()
    {
        QVERIFY(m_cache->wanted(Release));
        QVERIFY(m_cache->cover(Release).isEmpty());
        QVERIFY(m_cache->markNone(Release));
        QVERIFY(m_cache->store(Release, "picture"));
        QCOMPARE(m_cache->cover(Release), m_cache->directory() + u'/' + Release + ".png");
        QVERIFY(!m_cache->wanted(Release));
        // Kept, the word that there was none goes.
        QVERIFY(!QFile::exists(m_cache->directory() + u'/' + Release + ".none"));
    }

    void noCoverIsAskedForAgainAfterAWeek_data()
    {
        QTest::addColumn<qint64>("ageSeconds");
        QTest::addColumn<bool>("wanted");
        QTest::newRow("just now") << qint64(0) << false;
        QTest::newRow("six days") << 6 * Day << false;
        QTest::newRow("a week") << 7 * Day << true;
        QTest::newRow("a clock set back an hour") << -3600LL << false;
        QTest::newRow("a mark from a year ahead") << -365 * Day << true;
    }
    void noCoverIsAskedForAgainAfterAWeek()
    {
        QFETCH(qint64, ageSeconds);
        QFETCH(bool, wanted);
        QVERIFY(m_cache->markNone(Release));
        const QDateTime now = QDateTime::currentDateTimeUtc().addSecs(ageSeconds);
        QCOMPARE(m_cache->wanted(Release, now), wanted);
    }

    // Nothing planted there counts, and nothing is written through it.
    void plantedFiles_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("a link as the cover") << QStringLiteral(".png");
        QTest::newRow("a link as the mark") << QStringLiteral(".none");
    }
    void plantedFiles()
    {
        QFETCH(QString, suffix);
        const QString precious = m_dir->filePath(QStringLiteral("precious"));
        QFile file(precious);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("precious");
        file.close();
        QVERIFY(QDir().mkpath(m_cache->directory()));
        const QString planted = m_cache->directory() + u'/' + Release + suffix;
        QVERIFY(QFile::link(precious, planted));

        QVERIFY(m_cache->cover(Release).isEmpty());
        QVERIFY(m_cache->wanted(Release));
        QVERIFY(
            suffix == u".png" ? m_cache->store(Release, "picture") : m_cache->markNone(Release));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("precious"));
        QVERIFY(!QFileInfo(planted).isSymLink());
    }

    // The folder, or one above it, planted as a link: nothing is read or written through it.
    void linkedFolders_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("the covers folder") << QStringLiteral("spindeck/covers");
        QTest::newRow("the folder above") << QStringLiteral("spindeck");
    }
    void linkedFolders()
    {
        QFETCH(QString, folder);
        const QString elsewhere = m_dir->filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(elsewhere + QStringLiteral("/covers")));
        QFile planted(elsewhere + (folder == u"spindeck" ? "/covers/" : "/") + Release + ".png");
        QVERIFY(planted.open(QIODevice::WriteOnly) && planted.write("png") == 3);
        planted.close();
        const QString link = m_dir->filePath(folder);
        QVERIFY(QDir().mkpath(QFileInfo(link).path()));
        QVERIFY(QFile::link(elsewhere, link));

        QVERIFY(m_cache->cover(Release).isEmpty());
        QVERIFY(m_cache->wanted(Release));
        QVERIFY(!m_cache->store(Release, "picture"));
        QVERIFY(!m_cache->markNone(Release));
        QVERIFY(planted.open(QIODevice::ReadOnly));
        QCOMPARE(planted.readAll(), QByteArray("png"));
        QCOMPARE(QDir(QFileInfo(planted).path()).entryList(QDir::Files),
            QStringList {Release + u".png"_qs});
    }

    void onlyReleaseIdsNameFiles_data()
    {
        QTest::addColumn<QString>("release");
        QTest::newRow("empty") << QString();
        QTest::newRow("a path") << QStringLiteral("../../../../.bashrc");
        QTest::newRow("upper case") << Release.toUpper();
        QTest::newRow("one short") << Release.chopped(1);
        QTest::newRow("a dash out of place") << QString(Release).replace(8, 2, u"a-"_qs);
        QTest::newRow("no dashes, as long") << QString(Release).replace(u'-', u'0');
        QTest::newRow("a letter past f") << QString(Release).replace(0, 1, u"g"_qs);
    }
    void onlyReleaseIdsNameFiles()
    {
        QFETCH(QString, release);
        QVERIFY(m_cache->filePath(release).isEmpty());
        QVERIFY(!m_cache->wanted(release));
        QVERIFY(!m_cache->store(release, "picture"));
        QVERIFY(!QDir(m_cache->directory()).exists());
    }
};

QTEST_GUILESS_MAIN(TestCoverCache)
#include "tst_covercache.moc"
