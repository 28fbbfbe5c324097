// SPDX-License-Identifier: GPL-3.0-or-later
// The real program natively on Wayland, asked for as a user asks (QT_QPA_PLATFORM=wayland): in
// Weston, whose window inside the test X server gives it a real pointer (the headless backend
// has no input devices), clicked, dragged, and seen through pictures of Weston's screen.

#include "sinkrecorder.h"
#include "soundcheck.h"
#include "xwindows.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {
const QString Program = QStringLiteral(SPINDECK_PROGRAM);
const QString Disc = QStringLiteral(SPINDECK_DISC_DIR "/tones.cue");
const QList<double> Tones = {400, 500, 630, 800};
const QByteArray ApplicationIdSet = R"(set_app_id("org.example.velmora.spindeck"))";
constexpr QSize FaceSize(372, 88);
// A skin of one colour found nowhere else on Weston's screen: where it shows is the face.
constexpr QRgb SkinColour = 0xff20c8a0;
constexpr int WindowMs = 250;
constexpr int DeadlineMs = 10000;

// Keys and face, in the face's own pixels.
constexpr QPoint Play(53, 76);
constexpr QPoint Volume(356, 76);
constexpr QPoint Grille(250, 75);

// Runs until the file "finish" appears beside it, as a volume control runs until it is closed.
const char mixerScript[] = R"(#!/bin/sh
dir=$(dirname "$0")
: > "$dir/started"
while [ ! -e "$dir/finish" ] && kill -0 "$PPID" 2>/dev/null; do sleep 0.02; done
rm -f "$dir/started" "$dir/finish"
)";

QString text(int number)
{
    return QString::number(number);
}

} // namespace

class TestWayland : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder; // the program folder, the volume control and the compositor's log
    QProcess m_weston;
    QString m_screen; // Weston's window on the test X server
    QProcess m_player;
    SinkRecorder m_recorder;

    QString inFolder(const QString &name) const { return m_folder.filePath(name); }

    bool hearing(double frequency) const
    {
        const SoundVerdict verdict = judgeSound(m_recorder.last(WindowMs), Tones);
        return verdict.kind == SoundVerdict::Tone && verdict.frequency == frequency;
    }

    /// Where the face is on Weston's screen, in its full size; none while it is not shown whole.
    std::optional<QRect> face() const
    {
        QProcess import;
        import.start(QStringLiteral("/usr/bin/import"),
            {QStringLiteral("-window"), m_screen, QStringLiteral("png:-")});
        if (!import.waitForFinished(DeadlineMs) || import.exitCode() != 0)
            return std::nullopt;
        const QImage screen = QImage::fromData(import.readAllStandardOutput())
                                  .convertToFormat(QImage::Format_RGB32);
        QRect found;
        for (int y = 0; y < screen.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(screen.constScanLine(y));
            for (int x = 0; x < screen.width(); ++x) {
                if (line[x] == SkinColour)
                    found |= QRect(x, y, 1, 1);
            }
        }
        if (found.size() != FaceSize)
            return std::nullopt;
        return found;
    }

    static bool pointer(const QStringList &steps) { return xdotool(steps); }
    static QStringList moveTo(QPoint at)
    {
        return {QStringLiteral("mousemove"), text(at.x()), text(at.y())};
    }
    static bool click(QPoint at)
    {
        return pointer(moveTo(at) + QStringList {QStringLiteral("click"), QStringLiteral("1")});
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void showsUnderItsApplicationIdAndPlays();
    void faceMovesWhenDragged();
    void hidesAndComesBackAroundTheVolumeControl();
};

void TestWayland::initTestCase()
{
    REQUIRE_TEST_SERVICE(testDisplayAvailable(), QStringLiteral("an X server (DISPLAY)"));
    REQUIRE_TEST_SINK();
    const QString weston = QStandardPaths::findExecutable(QStringLiteral("weston"));
    REQUIRE_TEST_SERVICE(!weston.isEmpty(), QStringLiteral("Weston"));
    QVERIFY(m_folder.isValid());
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QVERIFY2(!runtime.isEmpty(), "Weston and the player meet in XDG_RUNTIME_DIR");

    // A socket name of this run's own, in case another compositor runs in the same folder.
    const QString socket
        = QStringLiteral("spindeck-test-%1").arg(QCoreApplication::applicationPid());
    m_weston.setProcessChannelMode(QProcess::ForwardedChannels);
    m_weston.start(weston,
        {QStringLiteral("--backend=x11-backend.so"), QStringLiteral("--use-pixman"),
            QStringLiteral("--socket=") + socket, QStringLiteral("--idle-time=0"),
            QStringLiteral("--width=800"), QStringLiteral("--height=600"),
            QStringLiteral("--log=") + inFolder(QStringLiteral("weston.log"))});
    QVERIFY(m_weston.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(runtime + QLatin1Char('/') + socket), DeadlineMs);
    QByteArray windows;
    QTRY_VERIFY_WITH_TIMEOUT(xdotool({QStringLiteral("search"), QStringLiteral("--class"),
                                         QStringLiteral("^Weston Compositor$")},
                                 &windows)
            && !windows.trimmed().isEmpty(),
        DeadlineMs);
    m_screen = QString::fromLatin1(windows.split('\n').constFirst());

    // The program folder: the one-colour skin, and a volume control first on the PATH.
    QImage skin(FaceSize, QImage::Format_RGB32);
    skin.fill(SkinColour);
    QVERIFY(skin.save(inFolder(QStringLiteral("main.bmp")), "BMP"));
    const QString mixer = inFolder(QStringLiteral("pavucontrol"));
    QFile script(mixer);
    QVERIFY(script.open(QIODevice::WriteOnly));
    QCOMPARE(script.write(mixerScript), qint64(sizeof mixerScript - 1));
    script.close();
    QVERIFY(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), socket);
    // The client's requests, the application id among them, go to its error output.
    environment.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
    environment.insert(QStringLiteral("PATH"),
        m_folder.path() + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
    m_player.setProcessEnvironment(environment);
    m_player.setWorkingDirectory(m_folder.path());
    m_player.setStandardOutputFile(QProcess::nullDevice());
    m_player.setStandardErrorFile(inFolder(QStringLiteral("requests.log")));
    QVERIFY(m_recorder.start());
    m_player.start(Program, {Disc});
    QVERIFY(m_player.waitForStarted());
}

void TestWayland::cleanupTestCase()
{
    // A player still waiting for its volume control would not end on being asked to.
    QFile finish(inFolder(QStringLiteral("finish")));
    finish.open(QIODevice::WriteOnly);
    finish.close();
    for (QProcess *process : {&m_player, &m_weston}) {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(DeadlineMs)) {
                process->kill();
                process->waitForFinished();
            }
        }
    }
}

void TestWayland::showsUnderItsApplicationIdAndPlays()
{
    std::optional<QRect> shown;
    QTRY_VERIFY_WITH_TIMEOUT((shown = face()).has_value(), DeadlineMs);
    QFile requests(inFolder(QStringLiteral("requests.log")));
    QVERIFY(requests.open(QIODevice::ReadOnly));
    const QByteArray asked = requests.readAll();
    QVERIFY2(asked.contains("xdg_toplevel"), "the player is not a Wayland window");
    QVERIFY2(asked.contains(ApplicationIdSet), "the window has not the application's id");

    QVERIFY(click(shown->topLeft() + Play));
    QTRY_VERIFY_WITH_TIMEOUT(hearing(400), DeadlineMs);
}

void TestWayland::faceMovesWhenDragged()
{
    std::optional<QRect> before;
    QTRY_VERIFY_WITH_TIMEOUT((before = face()).has_value(), DeadlineMs);
    const QPoint from = before->topLeft() + Grille;
    // Towards the middle of the screen, so the whole face stays on it.
    const QPoint by(before->center().x() < 400 ? 90 : -90, before->center().y() < 300 ? 60 : -60);
    QVERIFY(pointer(moveTo(from) + QStringList {QStringLiteral("mousedown"), QStringLiteral("1")}));
    for (int step = 1; step <= 6; ++step)
        QVERIFY(pointer(moveTo(from + by * step / 6)));
    QVERIFY(pointer({QStringLiteral("mouseup"), QStringLiteral("1")}));

    std::optional<QRect> after;
    QTRY_VERIFY_WITH_TIMEOUT(
        (after = face()).has_value() && after->topLeft() == before->topLeft() + by, DeadlineMs);
    // Still a player: the keys answer where the face went.
    QVERIFY(click(after->topLeft() + Play));
    QTRY_VERIFY_WITH_TIMEOUT(hearing(400), DeadlineMs);
}

void TestWayland::hidesAndComesBackAroundTheVolumeControl()
{
    // Several rounds: a window that only sometimes came back would fail one.
    for (int round = 1; round <= 3; ++round) {
        std::optional<QRect> shown;
        QTRY_VERIFY_WITH_TIMEOUT((shown = face()).has_value(), DeadlineMs);
        QVERIFY(click(shown->topLeft() + Volume));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(inFolder(QStringLiteral("started"))), DeadlineMs);
        QTRY_VERIFY2_WITH_TIMEOUT(
            !face(), qPrintable(QStringLiteral("round %1: not hidden").arg(round)), DeadlineMs);
        QFile finish(inFolder(QStringLiteral("finish")));
        QVERIFY(finish.open(QIODevice::WriteOnly));
        finish.close();
        QTRY_VERIFY2_WITH_TIMEOUT((shown = face()).has_value(),
            qPrintable(QStringLiteral("round %1: did not come back").arg(round)), DeadlineMs);
    }
    QVERIFY(m_player.state() == QProcess::Running);
}

QTEST_GUILESS_MAIN(TestWayland)
#include "tst_wayland.moc"
