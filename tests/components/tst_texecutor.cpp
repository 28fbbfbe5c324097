// SPDX-License-Identifier: GPL-3.0-or-later
// The volume control launcher: starting, hiding and waiting, and finding the desktop's mixer.

#include "displaymain.h"
#include "texecutor.h"
#include "volumecontrol.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace {

// Records that it ran and with what, then runs until the file "finish" appears beside it.
const char mixerScript[] = R"(#!/bin/sh
dir=$(dirname "$0")
printf '%s\n' "$@" > "$dir/arguments"
: > "$dir/started"
while [ ! -e "$dir/finish" ]; do sleep 0.02; done
exit 7
)";

// Writes a script for a test to start. With `executable` false the file keeps the permissions it
// was created with, which do not include running it. A check that fails in here returns from this
// function only; the calling test is marked as failed but goes on.
void writeProgram(const QString &path, const QByteArray &text, bool executable = true)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(text), text.size());
    // Closed before anything starts it: Linux refuses to run a file that is still open for
    // writing.
    file.close();
    if (executable)
        QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
}

// Mirrors the owner's visibility into something another thread may read.
class VisibilityWatch : public QObject
{
public:
    // Must be made on the widget's own thread, which is also where the filter runs.
    explicit VisibilityWatch(QWidget *widget)
    {
        // Read here because the tests show the owner first: no Show event would come to set it.
        visible = widget->isVisible();
        widget->installEventFilter(this);
    }
    // Atomic, as the watcher thread reads it while the UI thread writes it. `hides` is used on the
    // UI thread only and needs no such care.
    std::atomic<bool> visible;
    int hides = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Hide) {
            visible = false;
            ++hides;
        } else if (event->type() == QEvent::Show) {
            visible = true;
        }
        // False lets the event go on to the widget, which still has to handle it.
        return false;
    }
};

// Asks the X server itself, from outside this process, whether the window is on the screen.
bool unmappedOnScreen(WId window)
{
    // The pipeline's status is that of grep: 0 when the window is reported as unmapped. If
    // xwininfo gives no such answer, the result is false, so false means "not seen unmapped"
    // rather than "on the screen".
    const QByteArray command
        = "xwininfo -id " + QByteArray::number(quint64(window)) + " | grep -q IsUnMapped";
    return std::system(command.constData()) == 0; // NOLINT(concurrency-mt-unsafe): one caller
}

// Polls every 5 ms and gives up after 30 seconds, returning false. It only sleeps and handles no
// events, which suits the watcher thread; the UI thread waits with QTRY_VERIFY instead, which
// keeps events going.
bool waitFor(const std::function<bool()> &condition)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.hasExpired(30000))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace

// Runs TExecutor on small shell scripts that stand for a mixer, and systemVolumeControl() on a
// PATH holding nothing but a temporary folder. The tests that start something compare the owner
// window's visibility and place before and after execute(). Since that call blocks the UI thread,
// what happens during it has to be watched from a second thread.
class TestExecutor : public QObject
{
    Q_OBJECT

private slots:
    void hidesOwnerAndBlocksUntilProgramEnds();
    void programThatHandsOverBringsOwnerBack();
    void programThatCannotStartLeavesOwner_data();
    void programThatCannotStartLeavesOwner();
    void systemVolumeControlPicksFirstKnownMixer_data();
    void systemVolumeControlPicksFirstKnownMixer();
    // Qt Test calls this after each test function and each data row, also after a failed check, so
    // a changed PATH does not reach the next one.
    void cleanup() { qputenv("PATH", m_path); }

private:
    // Taken when the test object is made, before a test changes PATH.
    QByteArray m_path = qgetenv("PATH");
};

// The script and the watcher thread take turns through files. The script creates "started" and
// waits; the watcher waits for that file and for the owner to be hidden, compares the tick counts
// and creates "finish"; the script then ends with 7 and execute() returns. The results are only
// collected on the way and checked at the end.
void TestExecutor::hidesOwnerAndBlocksUntilProgramEnds()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString mixer = dir.filePath(QStringLiteral("mixer"));
    writeProgram(mixer, mixerScript);

    QWidget owner;
    owner.resize(372, 88);
    owner.move(123, 77);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    const QPoint place = owner.pos();
    VisibilityWatch watch(&owner);

    // Counted up by a timer on the UI thread, so it stands still while that thread is blocked.
    std::atomic<int> ticks = 0;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, this, [&ticks] { ++ticks; });
    timer.start(10);
    // Proves that the timer runs before its silence is taken as a sign of blocking.
    QTRY_VERIFY(ticks > 0);

    // On a real display the window must leave the screen, not only be marked hidden.
    const bool onDisplay = QGuiApplication::platformName() == QLatin1String("xcb");
    // Fetched here, as widgets must not be used from the watcher thread.
    const WId window = owner.winId();

    // The UI thread is blocked in execute(), so the watching happens here.
    bool sawHidden = false;
    // Without an X display there is no server to ask, so the check starts out as passed.
    bool sawUnmapped = !onDisplay;
    int ticksWhenStarted = -1;
    int ticksAfterWatching = -1;
    std::thread watcher([&] {
        sawHidden = waitFor([&] {
            return QFile::exists(dir.filePath(QStringLiteral("started"))) && !watch.visible;
        });
        // Read only now, since ticks from before the owner was hidden do not count.
        ticksWhenStarted = ticks;
        if (onDisplay)
            sawUnmapped = waitFor([&] { return unmappedOnScreen(window); });
        // Thirty timer intervals: a UI thread that still handled events would have ticked.
        QElapsedTimer clock;
        clock.start();
        while (!clock.hasExpired(300))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ticksAfterWatching = ticks;
        // Creating this file ends the script's loop. It is reached even when a wait above has
        // timed out; otherwise execute() would never return.
        QFile finish(dir.filePath(QStringLiteral("finish")));
        finish.open(QIODevice::WriteOnly);
    });

    TExecutor executor(&owner);
    executor.setFileName(mixer);
    // Through a shell these would be split, expanded and would run a command.
    const QStringList arguments {
        QStringLiteral("two words"), QStringLiteral("$HOME;touch injected"), QStringLiteral("*")};
    executor.setCommandLine(arguments);
    const int exitCode = executor.execute();
    // Looked up before join(): once the watcher is done the file exists in any case, and the check
    // would prove nothing.
    const bool finishedBeforeReturn = QFile::exists(dir.filePath(QStringLiteral("finish")));
    // Must come before the first check. A failed one returns from the function, and destroying a
    // thread that was not joined ends the whole program. The plain variables the watcher writes
    // may also be read only after this.
    watcher.join();

    QCOMPARE(exitCode, 7);
    QVERIFY2(sawHidden, "the owner was not hidden while the program ran");
    QVERIFY2(sawUnmapped, "the owner stayed on the screen while the program ran");
    QVERIFY2(finishedBeforeReturn, "execute() returned before the program ended");
    QCOMPARE(ticksAfterWatching, ticksWhenStarted);
    QVERIFY(owner.isVisible());
    QCOMPARE(owner.pos(), place);
    // Events are handled again after execute(), so the count must move on.
    QTRY_VERIFY(ticks > ticksAfterWatching);

    QFile recorded(dir.filePath(QStringLiteral("arguments")));
    QVERIFY(recorded.open(QIODevice::ReadOnly));
    // The script prints one argument a line, so three equal lines show that each argument arrived
    // whole.
    QCOMPARE(QString::fromUtf8(recorded.readAll()).split('\n', Qt::SkipEmptyParts), arguments);
}

void TestExecutor::programThatHandsOverBringsOwnerBack()
{
    // Like a settings program whose window is already open elsewhere: it hands over to that copy
    // and ends at once.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString mixer = dir.filePath(QStringLiteral("mixer"));
    // The file "ran" is the proof that the script was started, since it ends too soon to be
    // watched.
    writeProgram(mixer, "#!/bin/sh\n: > \"$(dirname \"$0\")/ran\"\n");

    QWidget owner;
    owner.resize(372, 88);
    owner.move(123, 77);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    const QPoint place = owner.pos();

    TExecutor executor(&owner);
    executor.setFileName(mixer);
    QCOMPARE(executor.execute(), 0);
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("ran"))));
    QVERIFY(owner.isVisible());
    QCOMPARE(owner.pos(), place);
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        const WId window = owner.winId();
        // The server maps a window some time after show() has returned, so it is asked again for
        // up to ten seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!unmappedOnScreen(window), 10000);
    }
}

void TestExecutor::programThatCannotStartLeavesOwner_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("create");

    QTest::newRow("missing file") << "absent" << false;
    // If this script did run, execute() would hang: nothing here creates the "finish" it waits
    // for.
    QTest::newRow("not executable") << "plain" << true;
    QTest::newRow("empty file name") << "" << false;
}

void TestExecutor::programThatCannotStartLeavesOwner()
{
    QFETCH(QString, name);
    QFETCH(bool, create);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // An empty name has to stay empty, as filePath() would turn it into the path of the folder.
    const QString path = name.isEmpty() ? QString() : dir.filePath(name);
    if (create)
        writeProgram(path, mixerScript, false);

    QWidget owner;
    owner.move(40, 50);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    VisibilityWatch watch(&owner);

    TExecutor executor(&owner);
    executor.setFileName(path);
    QCOMPARE(executor.execute(), 1);
    QVERIFY(owner.isVisible());
    // isVisible() would not reveal an owner that was hidden and shown again; the count does.
    QCOMPARE(watch.hides, 0);
    QCOMPARE(owner.pos(), QPoint(40, 50));
}

// An empty `expected` means that no mixer is found. The arguments are compared in that case too
// and must be empty.
void TestExecutor::systemVolumeControlPicksFirstKnownMixer_data()
{
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QStringList>("notExecutable");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("pavucontrol alone")
        << QStringList {"pavucontrol"} << QStringList {} << "pavucontrol" << QStringList {};
    // The preferred program is listed last, so picking whichever was created first would fail.
    QTest::newRow("pavucontrol before desktop mixers")
        << QStringList {"kcmshell6", "gnome-control-center", "pavucontrol"} << QStringList {}
        << "pavucontrol" << QStringList {};
    QTest::newRow("PipeWire's mixer") << QStringList {"pwvucontrol", "gnome-control-center"}
                                      << QStringList {} << "pwvucontrol" << QStringList {};
    QTest::newRow("gnome opens its sound panel")
        << QStringList {"gnome-control-center", "kcmshell5"} << QStringList {}
        << "gnome-control-center" << QStringList {"sound"};
    QTest::newRow("Plasma 6 before Plasma 5")
        << QStringList {"kcmshell5", "kcmshell6"} << QStringList {} << "kcmshell6"
        << QStringList {"kcm_pulseaudio"};
    QTest::newRow("Plasma 5's sound module") << QStringList {"kcmshell5"} << QStringList {}
                                             << "kcmshell5" << QStringList {"kcm_pulseaudio"};
    // A tray mixer stays when its window closes: the player would never come back.
    QTest::newRow("a tray mixer is no volume control")
        << QStringList {"kmix"} << QStringList {} << "" << QStringList {};
    QTest::newRow("not executable is not a mixer")
        << QStringList {"mate-volume-control"} << QStringList {"pavucontrol"}
        << "mate-volume-control" << QStringList {};
    QTest::newRow("unknown programs only")
        << QStringList {"sndvol32", "alsamixer-gui"} << QStringList {} << "" << QStringList {};
    QTest::newRow("none") << QStringList {} << QStringList {} << "" << QStringList {};
}

void TestExecutor::systemVolumeControlPicksFirstKnownMixer()
{
    QFETCH(QStringList, installed);
    QFETCH(QStringList, notExecutable);
    QFETCH(QString, expected);
    QFETCH(QStringList, arguments);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const QString &name : installed)
        writeProgram(dir.filePath(name), "#!/bin/sh\n");
    for (const QString &name : notExecutable)
        writeProgram(dir.filePath(name), "#!/bin/sh\n", false);
    // With only this folder in PATH, the mixers installed on the machine cannot change the result.
    qputenv("PATH", QFile::encodeName(dir.path()));

    const VolumeControlCommand command = systemVolumeControl();
    // The program is expected with its full path, not as the bare name from the table.
    QCOMPARE(command.program, expected.isEmpty() ? QString() : dir.filePath(expected));
    QCOMPARE(command.arguments, arguments);
}

INFO_TEST_MAIN(TestExecutor)
#include "tst_texecutor.moc"
