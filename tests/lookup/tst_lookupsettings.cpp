// SPDX-License-Identifier: GPL-3.0-or-later
#include "lookupsettings.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// Gives readLookupSettings a file, a missing path, a named pipe or a link, and compares the
// LookupSettings it returns with the expected value. Each row of read_data holds the kind of path,
// its bytes, the result and whether a warning is due; read builds that path in a temporary
// directory of its own. Since init turns warnings into failures, a row with no warning due also
// proves silence. The last test checks that the default path follows XDG_CONFIG_HOME.
Q_DECLARE_METATYPE(LookupSettings)

namespace {
LookupSettings settings(bool enabled, const QString &server)
{
    return {enabled, QUrl(server)};
}

// Starts from the defaults, so a row using it also demands that a coverart line leaves the switch
// and the server alone.
LookupSettings withCoverArt(const QString &coverArt)
{
    LookupSettings settings;
    settings.coverArt = QUrl(coverArt);
    return settings;
}
LookupSettings withAccurateRip(const QString &accurateRip)
{
    LookupSettings settings;
    settings.accurateRip = QUrl(accurateRip);
    return settings;
}
} // namespace

class TestLookupSettings : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each row. The pattern matches a single character, so a warning that was not
    // announced with ignoreMessage fails the row.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("."))); }

    void read_data()
    {
        QTest::addColumn<QString>("kind"); // what is at the settings path: file, none, fifo, link
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<LookupSettings>("expected");
        QTest::addColumn<bool>("warns");

        const QString musicBrainz = QStringLiteral("https://musicbrainz.org");
        // The server is empty too: rows with this result expect no address to remain, while a bad
        // word for enabled keeps the default server.
        const LookupSettings off {false, QUrl()};
        const QString file = QStringLiteral("file");
        QTest::newRow("no file") << QStringLiteral("none") << QByteArray()
                                 << settings(true, musicBrainz) << false;
        QTest::newRow("empty file")
            << file << QByteArray("") << settings(true, musicBrainz) << false;
        // Case does not matter, a comment after the value is dropped and quotes are stripped. The
        // contents built from these words end without a line break, so an unfinished last line
        // must count.
        const QList<std::pair<const char *, bool>> words {{"true", true}, {"false", false},
            {"yes", true}, {"no", false}, {"on", true}, {"off", false}, {"1", true}, {"0", false},
            {"YES", true}, {"Off", false}, {"no ; never ask", false}, {"\"no\"", false}};
        for (const auto &[word, enabled] : words) {
            QTest::addRow("enabled=%s", word) << file << "[lookup]\nenabled=" + QByteArray(word)
                                              << settings(enabled, musicBrainz) << false;
        }
        // Only a whole known word counts: 2 is not taken as true, nor false-ish as false. An empty
        // value warns here, unlike an empty coverart or accuraterip.
        for (const char *word : {"maybe", "", "2", "nein", "false-ish"}) {
            QTest::addRow("enabled=%s turns it off", word)
                << file << "[lookup]\nenabled=" + QByteArray(word) + "\n"
                << settings(false, musicBrainz) << true;
        }
        QTest::newRow("another server")
            << file << QByteArray("[lookup]\r\nserver=http://127.0.0.1:5000\r\n")
            << settings(true, QStringLiteral("http://127.0.0.1:5000")) << false;
        QTest::newRow("a mirror under a path")
            << file << QByteArray("[lookup]\nenabled=true\nserver=https://mb.example.org/mirror/\n")
            << settings(true, QStringLiteral("https://mb.example.org/mirror/")) << false;
        QTest::newRow("another group's keys do not count")
            << file << QByteArray("[player]\nenabled=false\nserver=http://127.0.0.1:5000\n")
            << settings(true, musicBrainz) << false;
        QTest::newRow("no web address: no lookup, not the public server")
            << file << QByteArray("[lookup]\nserver=ftp://127.0.0.1/\n") << off << true;
        QTest::newRow("no address at all")
            << file << QByteArray("[lookup]\nserver=just words\n") << off << true;
        QTest::newRow("no host") << file << QByteArray("[lookup]\nserver=http://\n") << off << true;
        QTest::newRow("another cover archive")
            << file << QByteArray("[lookup]\ncoverart=http://127.0.0.2:5001/caa\n")
            << withCoverArt(QStringLiteral("http://127.0.0.2:5001/caa")) << false;
        // Emptying the key is a valid choice and stays silent; the file address in the next row
        // gives the same settings but warns.
        QTest::newRow("an empty cover archive: titles without covers")
            << file << QByteArray("[lookup]\ncoverart=\n") << withCoverArt({}) << false;
        QTest::newRow("a cover archive that is no web address: titles without covers")
            << file << QByteArray("[lookup]\ncoverart=file:///etc/passwd\n") << withCoverArt({})
            << true;
        QTest::newRow("another AccurateRip server")
            << file << QByteArray("[lookup]\naccuraterip=http://127.0.0.3:5002/ar\n")
            << withAccurateRip(QStringLiteral("http://127.0.0.3:5002/ar")) << false;
        QTest::newRow("an empty AccurateRip server: titles without AccurateRip")
            << file << QByteArray("[lookup]\naccuraterip=\n") << withAccurateRip({}) << false;
        QTest::newRow("an AccurateRip server that is no web address: titles without AccurateRip")
            << file << QByteArray("[lookup]\naccuraterip=gopher://127.0.0.3/\n")
            << withAccurateRip({}) << true;
        QTest::newRow("an AccurateRip server without a host")
            << file << QByteArray("[lookup]\naccuraterip=https://\n") << withAccurateRip({})
            << true;
        // The length is given because the first byte is zero and would otherwise end the text: 4
        // raw bytes and 4 characters make 8.
        QTest::newRow("not an INI file") << file << QByteArray("\x00\x01\x02\xff[[[=", 8)
                                         << settings(true, musicBrainz) << false;
        // The two settings lines take 22 bytes, so the file is 22 bytes over MaxSettingsFileSize.
        // It says enabled=true, yet is turned down whole.
        QTest::newRow("larger than a settings file")
            << file << "[lookup]\nenabled=true\n" + QByteArray(MaxSettingsFileSize, ';') << off
            << true;
        // Whoever put it there, the user's choice cannot be read: nothing is sent.
        QTest::newRow("a named pipe does not block")
            << QStringLiteral("fifo") << QByteArray() << off << true;
        // The linked file would turn the lookup on, so this result shows that it was not read.
        QTest::newRow("a link is not followed")
            << QStringLiteral("link") << QByteArray("[lookup]\nenabled=true\n") << off << true;
    }
    void read()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, contents);
        QFETCH(LookupSettings, expected);
        QFETCH(bool, warns);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("spindeck.conf"));
        const QString target = kind == u"link" ? dir.filePath(QStringLiteral("elsewhere")) : path;
        if (kind == u"file" || kind == u"link") {
            // Leaving this block closes the file and flushes it, before readLookupSettings opens
            // the path.
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
        }
        if (kind == u"link")
            QVERIFY(QFile::link(target, path));
        if (kind == u"fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        // Must come before the read. An announced warning that does not arrive fails the test too.
        if (warns)
            QTest::ignoreMessage(QtWarningMsg,
                QRegularExpression(QStringLiteral("the lookup is off|no covers|no AccurateRip")));
        QCOMPARE(readLookupSettings(path), expected);
    }

    void defaultPathFollowsXdgConfigHome()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
        // Taken while the variable is changed but compared only after it is put back: a failing
        // QCOMPARE returns at once and would leave the changed environment behind.
        const QString path = defaultLookupSettingsPath();
        // A null value means the variable was not set, which differs from set but empty.
        if (saved.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", saved);
        QCOMPARE(path, dir.path() + QStringLiteral("/spindeck/spindeck.conf"));
    }
};

QTEST_GUILESS_MAIN(TestLookupSettings)
#include "tst_lookupsettings.moc"
