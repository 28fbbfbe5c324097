#include "lookupsettings.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(LookupSettings)

namespace {
LookupSettings settings(bool enabled, const QString &server)
{
    return {enabled, QUrl(server)};
}
} // namespace

class TestLookupSettings : public QObject
{
    Q_OBJECT

private slots:
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("."))); }

    void read_data()
    {
        QTest::addColumn<QByteArray>("contents"); // no file at all when null
        QTest::addColumn<LookupSettings>("expected");
        QTest::addColumn<bool>("warns");

        const QString musicBrainz = QStringLiteral("https://musicbrainz.org");
        QTest::newRow("no file") << QByteArray() << settings(true, musicBrainz) << false;
        QTest::newRow("empty file") << QByteArray("") << settings(true, musicBrainz) << false;
        QTest::newRow("turned off")
            << QByteArray("[lookup]\nenabled=false\n") << settings(false, musicBrainz) << false;
        QTest::newRow("another server")
            << QByteArray("[lookup]\nserver=http://127.0.0.1:5000\n")
            << settings(true, QStringLiteral("http://127.0.0.1:5000")) << false;
        QTest::newRow("a mirror under a path")
            << QByteArray("[lookup]\nenabled=true\nserver=https://mb.example.org/mirror/\n")
            << settings(true, QStringLiteral("https://mb.example.org/mirror/")) << false;
        QTest::newRow("another group's keys do not count")
            << QByteArray("[player]\nenabled=false\nserver=http://127.0.0.1:5000\n")
            << settings(true, musicBrainz) << false;
        QTest::newRow("no web address") << QByteArray("[lookup]\nserver=ftp://127.0.0.1/\n")
                                        << settings(true, musicBrainz) << true;
        QTest::newRow("no address at all")
            << QByteArray("[lookup]\nserver=just words\n") << settings(true, musicBrainz) << true;
        QTest::newRow("not an INI file")
            << QByteArray("\x00\x01\x02\xff[[[=", 8) << settings(true, musicBrainz) << false;
    }
    void read()
    {
        QFETCH(QByteArray, contents);
        QFETCH(LookupSettings, expected);
        QFETCH(bool, warns);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("spindeck.conf"));
        if (!contents.isNull()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
        }
        if (warns)
            QTest::ignoreMessage(
                QtWarningMsg, QRegularExpression(QStringLiteral("ignoring server")));
        QCOMPARE(readLookupSettings(path), expected);
    }

    void defaultPathFollowsXdgConfigHome()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
        const QString path = defaultLookupSettingsPath();
        if (saved.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", saved);
        QCOMPARE(path, dir.path() + QStringLiteral("/spindeck/spindeck.conf"));
    }
};

QTEST_GUILESS_MAIN(TestLookupSettings)
#include "tst_lookupsettings.moc"
