// SPDX-License-Identifier: GPL-3.0-or-later
// The Debian package as a user gets it: installed by dpkg into a root of its own, started through
// its launcher on a disc image and heard at the sink, its title lookup started from the installed
// folder, one application id from the desktop entry to the bus, --help and --version without a
// display, and a purge that leaves nothing of it behind.

#include "applicationid.h"
#include "musicbrainzdiscid.h"
#include "sinkrecorder.h"
#include "soundcheck.h"
#include "stubserver.h"
#include "testservices.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString PackageDir = QStringLiteral(SPINDECK_PACKAGE_DIR);
const QString Tones = QStringLiteral(SPINDECK_DISC_DIR "/tones.cue"); // 400, 500, 630, 800 Hz
const QList<double> Frequencies = {400, 500, 630, 800};
// tones.cue as the drive reads it: four tracks of six seconds.
const Toc TonesToc {{{1, 0}, {2, 450}, {3, 900}, {4, 1350}}, 1800};
const QString MprisName = QStringLiteral("org.mpris.MediaPlayer2.spindeck");
const QString MprisPath = QStringLiteral("/org/mpris/MediaPlayer2");
constexpr int WindowMs = 250;
constexpr int StartMs = 10000;
constexpr int CommandMs = 60000;

/// dpkg on the staging root; its output is shown when it fails.
bool dpkg(const QString &root, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Nothing else is installed in the root: the package's dependencies live on the machine.
    process.start(QStringLiteral("dpkg"),
        QStringList {QStringLiteral("--root=") + root, QStringLiteral("--force-depends"),
            QStringLiteral("--force-not-root"), QStringLiteral("--log=/dev/null")}
            + arguments);
    if (!process.waitForFinished(CommandMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        qWarning().noquote() << "dpkg" << arguments.join(QLatin1Char(' ')) << "failed:\n"
                             << process.readAll();
        return false;
    }
    return true;
}

/// Whether a process runs the program at `path` (its executable, as the kernel sees it).
bool running(const QString &path)
{
    const QFileInfoList processes
        = QDir(QStringLiteral("/proc")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
    return std::any_of(processes.cbegin(), processes.cend(), [&path](const QFileInfo &process) {
        return QFile::symLinkTarget(process.filePath() + QStringLiteral("/exe")) == path;
    });
}

/// The files and links under `root`, but dpkg's own records.
QStringList filesUnder(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next().mid(root.size());
        if (!file.startsWith(QLatin1String("/var/lib/dpkg/")))
            files << file;
    }
    return files;
}

/// A key's value in a desktop entry.
QString desktopEntryValue(const QString &file, const QString &key)
{
    QFile entry(file);
    if (!entry.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : entry.readAll().split('\n')) {
        if (line.startsWith(key.toUtf8() + '='))
            return QString::fromUtf8(line.mid(key.size() + 1));
    }
    return {};
}
} // namespace

class TestInstalled : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_stage; // the root the package is installed into, and the user's home
    QString m_root;
    QString m_home;
    StubServer m_stub;
    SinkRecorder m_recorder;
    QProcess m_player;

    QString installed(const QString &path) const { return m_root + path; }
    bool hearing(double frequency) const
    {
        const SoundVerdict verdict = judgeSound(m_recorder.last(WindowMs), Frequencies);
        return verdict.kind == SoundVerdict::Tone && verdict.frequency == frequency;
    }
    QProcessEnvironment userEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home);
        for (const char *name : {"XDG_DATA_HOME", "http_proxy", "HTTP_PROXY", "all_proxy",
                 "ALL_PROXY", "https_proxy", "HTTPS_PROXY"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home + QStringLiteral("/cache"));
        return environment;
    }

private slots:
    void initTestCase()
    {
        REQUIRE_TEST_SERVICE(testDisplayAvailable(), QStringLiteral("an X server (DISPLAY)"));
        REQUIRE_TEST_SERVICE(
            QDBusConnection::sessionBus().isConnected(), QStringLiteral("a session bus"));
        REQUIRE_TEST_SINK();
        const QStringList debs
            = QDir(PackageDir).entryList({QStringLiteral("spindeck_*.deb")}, QDir::Files);
        QVERIFY2(debs.size() == 1, "tools/package.sh made no single package (dist_package)");
        QVERIFY(m_stage.isValid());
        m_root = m_stage.filePath(QStringLiteral("root"));
        m_home = m_stage.filePath(QStringLiteral("home"));
        for (const char *folder : {"root/var/lib/dpkg/info", "root/var/lib/dpkg/updates",
                 "root/var/lib/dpkg/triggers", "home/config/spindeck"})
            QVERIFY(QDir(m_stage.path()).mkpath(QString::fromLatin1(folder)));
        for (const char *record : {"status", "available"}) {
            QFile file(installed(QStringLiteral("/var/lib/dpkg/") + QString::fromLatin1(record)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(dpkg(m_root, {QStringLiteral("--install"), PackageDir + '/' + debs.first()}));
    }

    void answersWithoutADisplay_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("answer");
        QTest::newRow("--help") << "--help"
                                << "^usage: spindeck \\[DRIVE-OR-IMAGE\\]\n";
        QTest::newRow("-h") << "-h"
                            << "^usage: spindeck \\[DRIVE-OR-IMAGE\\]\n";
        QTest::newRow("--version") << "--version"
                                   << "^spindeck \\d+\\.\\d+\n$";
    }
    void answersWithoutADisplay()
    {
        QFETCH(QString, option);
        QFETCH(QString, answer);
        // As over ssh: no display, no bus, no platform named. Qt would end in its platform
        // plugin's error, not with the answer.
        QProcessEnvironment environment = userEnvironment();
        for (const char *name :
            {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"})
            environment.remove(QString::fromLatin1(name));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(installed(QStringLiteral("/usr/bin/spindeck")), {option});
        QVERIFY(process.waitForFinished(StartMs));
        const QString error = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
            qPrintable(error));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QString output = QString::fromUtf8(process.readAllStandardOutput());
        QVERIFY2(QRegularExpression(answer).match(output).hasMatch(), qPrintable(output));
    }

    void playsFromTheInstalledFolder()
    {
        // The disc has no CD-Text: the player starts its lookup, which the stub holds.
        StubServer::Response hang;
        hang.hang = true;
        m_stub.answer(musicBrainzDiscId(TonesToc), {hang});
        QFile settings(m_home + QStringLiteral("/config/spindeck/spindeck.conf"));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        // Nothing reaches past the stub: no covers, no AccurateRip server.
        settings.write("[lookup]\nenabled=true\nserver=" + m_stub.url().toEncoded()
            + "\ncoverart=\naccuraterip=\n");
        settings.close();

        QVERIFY(m_recorder.start());
        m_player.setProcessEnvironment(userEnvironment());
        m_player.setProcessChannelMode(QProcess::ForwardedChannels);
        m_player.start(installed(QStringLiteral("/usr/bin/spindeck")), {Tones});
        QVERIFY(m_player.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(
            QDBusConnection::sessionBus().interface()->isServiceRegistered(MprisName), StartMs);
        QDBusInterface player(
            MprisName, MprisPath, QStringLiteral("org.mpris.MediaPlayer2.Player"));
        QVERIFY(player.call(QStringLiteral("Play")).type() == QDBusMessage::ReplyMessage);
        QTRY_VERIFY_WITH_TIMEOUT(hearing(400), StartMs);

        // The lookup runs beside the installed player, not from the build.
        QTRY_VERIFY_WITH_TIMEOUT(!m_stub.requests().isEmpty(), StartMs);
        QVERIFY(m_stub.requests().constFirst().userAgent.startsWith("spindeck/"));
        QVERIFY(running(installed(QStringLiteral("/usr/libexec/spindeck/spindeck-lookup"))));
        // The launcher made the user's own program folder from the installed skins.
        QVERIFY(QFile::exists(m_home + QStringLiteral("/.local/share/spindeck/main.bmp")));
    }

    void oneApplicationId()
    {
        QVERIFY(m_player.state() == QProcess::Running);
        // The id the player tells the desktop names the installed entry, whose icon and AppStream
        // component carry it too.
        QDBusInterface root(MprisName, MprisPath, QStringLiteral("org.mpris.MediaPlayer2"));
        const QString id = root.property("DesktopEntry").toString();
        QCOMPARE(id, QString::fromLatin1(ApplicationId));
        const QString entry
            = installed(QStringLiteral("/usr/share/applications/%1.desktop").arg(id));
        QVERIFY2(QFile::exists(entry), qPrintable(entry));
        QCOMPARE(desktopEntryValue(entry, QStringLiteral("Icon")), id);
        // The desktop offers the player what it says it plays.
        const QStringList offered
            = desktopEntryValue(entry, QStringLiteral("MimeType")).split(u';', Qt::SkipEmptyParts);
        const QStringList plays = root.property("SupportedMimeTypes").toStringList();
        QVERIFY(!plays.isEmpty());
        for (const QString &type : plays)
            QVERIFY2(offered.contains(type), qPrintable(type + QStringLiteral(" is not offered")));
        QVERIFY(QFile::exists(
            installed(QStringLiteral("/usr/share/icons/hicolor/256x256/apps/%1.png").arg(id))));
        QFile metainfo(installed(QStringLiteral("/usr/share/metainfo/%1.metainfo.xml").arg(id)));
        QVERIFY(metainfo.open(QIODevice::ReadOnly));
        const QByteArray component = metainfo.readAll();
        QVERIFY(component.contains("<id>" + id.toUtf8() + "</id>"));
        QVERIFY(component.contains(
            "<launchable type=\"desktop-id\">" + id.toUtf8() + ".desktop</launchable>"));
        // The player holds its id on the bus, the lock a second start finds.
        const QDBusReply<uint> holder = QDBusConnection::sessionBus().interface()->servicePid(id);
        QVERIFY(holder.isValid());
        QCOMPARE(qint64(holder.value()), m_player.processId());
    }

    void purgeLeavesNothing()
    {
        m_player.terminate();
        QVERIFY(m_player.waitForFinished(StartMs));
        QVERIFY(!filesUnder(m_root).isEmpty());
        QVERIFY(dpkg(m_root, {QStringLiteral("--purge"), QStringLiteral("spindeck")}));
        QCOMPARE(filesUnder(m_root), QStringList());
    }

    void cleanupTestCase()
    {
        if (m_player.state() != QProcess::NotRunning) {
            m_player.kill();
            m_player.waitForFinished();
        }
    }
};

QTEST_GUILESS_MAIN(TestInstalled)
#include "tst_installed.moc"
