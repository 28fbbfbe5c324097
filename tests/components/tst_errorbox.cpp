// SPDX-License-Identifier: GPL-3.0-or-later
#include "application.h"
#include "error.h"
#include "errorbox.h"
#include "errorboxcatcher.h"
#include "errorreport.h"
#include "showntext.h"
#include "timage.h"

#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <stdexcept>

#include <sys/inotify.h>
#include <unistd.h>

namespace {
/// Throws from its event handler, as a failing handler does; counts the events it got through.
class Thrower : public QObject
{
public:
    int handled = 0;

protected:
    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        ++handled;
        if (handled == 1)
            throw Error(QStringLiteral("Cannot open file main.bmp"));
        if (handled == 2)
            throw std::runtime_error("disk full");
        return true;
    }
};

/// Reports `message` as a failing handler does; `inside` runs while its box is open (before the
/// box is closed with OK), with the box.
void reportWithBoxOpen(const QString &message, const std::function<void(QMessageBox *)> &inside)
{
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        poll.stop();
        inside(box);
        box->button(QMessageBox::Ok)->click();
    });
    poll.start(5);
    reportErrors([&] { throw Error(message); });
}

/// Counts the times a file is opened or read while it lives.
class AccessWatch
{
public:
    explicit AccessWatch(const QString &path)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0)
            inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN | IN_ACCESS);
    }
    ~AccessWatch()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    AccessWatch(const AccessWatch &) = delete;
    AccessWatch &operator=(const AccessWatch &) = delete;

    bool isValid() const { return m_fd >= 0; }
    /// Whether the file was touched since the last call.
    bool touched()
    {
        alignas(inotify_event) char events[4096];
        bool any = false;
        while (read(m_fd, events, sizeof events) > 0)
            any = true;
        return any;
    }

private:
    int m_fd;
};
} // namespace

class TestErrorBox : public QObject
{
    Q_OBJECT

private slots:
    void text_data();
    void text();
    void boxLooksLikeTheStandardOne();
    void eventLoopReportsAndGoesOn();
    void reportErrorsRunsTheHandler_data();
    void reportErrorsRunsTheHandler();
    void failingClickHandlerIsReported();
    void markupShownAsWritten();
    void longTextCut();
    void oneBoxAtATime();
};

void TestErrorBox::text_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "Bitmap image is not valid"
                            << "Bitmap image is not valid.";
    QTest::newRow("digit") << "Error 42"
                           << "Error 42.";
    QTest::newRow("full stop") << "Done."
                               << "Done.";
    QTest::newRow("exclamation mark") << "Stop!"
                                      << "Stop!";
    QTest::newRow("closing parenthesis") << "Unknown picture file extension (.)"
                                         << "Unknown picture file extension (.)";
    QTest::newRow("space") << "trailing "
                           << "trailing ";
    QTest::newRow("comma sorts below the full stop") << "a,"
                                                     << "a,";
    QTest::newRow("slash sorts above it") << "/dev/cdrom/"
                                          << "/dev/cdrom/.";
    QTest::newRow("non-ASCII letter")
        << QStringLiteral("Fehlerhaftes Ger\u00e4t") << QStringLiteral("Fehlerhaftes Ger\u00e4t.");
    QTest::newRow("a cut name's ellipsis")
        << QStringLiteral("Too long: /aaa\u2026") << QStringLiteral("Too long: /aaa\u2026");
    QTest::newRow("empty") << ""
                           << "";
}

void TestErrorBox::text()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(errorBoxText(message), shown);
}

void TestErrorBox::boxLooksLikeTheStandardOne()
{
    ErrorBoxCatcher catcher;
    showErrorBox(QStringLiteral("No MCI device open"));
    QCOMPARE(catcher.boxes.size(), 1);
    const ErrorBoxCatcher::Box box = catcher.boxes.first();
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.caption, QStringLiteral("spindeck"));
    QCOMPARE(box.text, QStringLiteral("No MCI device open."));
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

void TestErrorBox::eventLoopReportsAndGoesOn()
{
    ErrorBoxCatcher catcher;
    Thrower thrower;
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
        // One at a time: the second error comes after the first box was closed, so it has one
        // of its own (oneBoxAtATime() shows what happens while it is open).
        QTRY_COMPARE(thrower.handled, i + 1);
    }
    QStringList texts;
    for (const ErrorBoxCatcher::Box &box : catcher.boxes)
        texts << box.text;
    QCOMPARE(texts, QStringList({"Cannot open file main.bmp.", "disk full."}));
}

void TestErrorBox::reportErrorsRunsTheHandler_data()
{
    QTest::addColumn<QString>("thrown"); // empty: the handler finishes
    QTest::addColumn<bool>("own"); // thrown as an Error; otherwise as another exception
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("finishes") << QString() << true << QStringList();
    QTest::newRow("Error") << "Cannot open file main.bmp" << true
                           << QStringList {"Cannot open file main.bmp."};
    QTest::newRow("other exception") << "disk full" << false << QStringList {"disk full."};
}

void TestErrorBox::reportErrorsRunsTheHandler()
{
    QFETCH(QString, thrown);
    QFETCH(bool, own);
    QFETCH(QStringList, boxes);
    ErrorBoxCatcher catcher;
    bool ranOn = false;
    const bool finished = reportErrors([&] {
        if (!thrown.isEmpty() && own)
            throw Error(thrown);
        if (!thrown.isEmpty())
            throw std::runtime_error(thrown.toStdString());
        ranOn = true;
    });
    QCOMPARE(finished, thrown.isEmpty());
    QCOMPARE(ranOn, thrown.isEmpty());
    QStringList texts;
    for (const ErrorBoxCatcher::Box &box : std::as_const(catcher.boxes))
        texts << box.text;
    QCOMPARE(texts, boxes);
}

void TestErrorBox::failingClickHandlerIsReported()
{
    ErrorBoxCatcher catcher;
    TImage image;
    image.resize(10, 10);
    int calls = 0;
    connect(&image, &TImage::clicked, this, reportingErrors([&] {
        ++calls;
        throw Error(QStringLiteral("Cannot create file ../main.bmp"));
    }));
    QTest::mouseClick(&image, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(&image, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(calls, 2);
    QCOMPARE(catcher.boxes.size(), 2);
    QCOMPARE(catcher.boxes.at(1).text, QStringLiteral("Cannot create file ../main.bmp."));
    // The error is reported between the emit and the handler: nothing reaches the emitter, which
    // here has no catch of its own.
    emit image.clicked();
    QCOMPARE(calls, 3);
    QCOMPARE(catcher.boxes.size(), 3);
}

void TestErrorBox::markupShownAsWritten()
{
    // An error names what came from outside: a file named like markup must not draw it, nor
    // load the picture it names (a FIFO there froze the window, /dev/zero filled the memory).
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString picture = folder.filePath(QStringLiteral("watched.png"));
    QImage dot(4, 4, QImage::Format_RGB32);
    dot.fill(Qt::red);
    QVERIFY(dot.save(picture));
    AccessWatch watch(picture);
    QVERIFY(watch.isValid());
    const QString name = QStringLiteral("/dev/<b>BIG</b><img src=\"%1\">").arg(picture);

    // The watch sees a label that does draw the markup read the picture.
    QLabel drawn(name);
    drawn.setTextFormat(Qt::RichText);
    drawn.grab();
    QVERIFY(watch.touched());

    reportWithBoxOpen(QStringLiteral("Cannot open %1").arg(name), [&](QMessageBox *box) {
        QCOMPARE(box->textFormat(), Qt::PlainText);
        auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(label);
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(label->text(), QStringLiteral("Cannot open %1.").arg(name));
        box->grab();
    });
    QVERIFY(!watch.touched());
}

void TestErrorBox::longTextCut()
{
    // A name of a million characters must not take the window minutes to lay out.
    const QString name = QStringLiteral("/tmp/\u202E") + QString(1'000'000, u'n');
    QString shown;
    reportWithBoxOpen(
        QStringLiteral("Cannot open file ") + name, [&](QMessageBox *box) { shown = box->text(); });
    QCOMPARE(shown.size(), MaxShownLength);
    QVERIFY(shown.startsWith(QStringLiteral("Cannot open file /tmp/nnn")));
    QVERIFY(shown.endsWith(u'\u2026'));
}

void TestErrorBox::oneBoxAtATime()
{
    // A caller repeating a failing request while the box is open: boxes opened inside one
    // another nest modal loops until the stack runs out. Each error is logged once instead.
    QTest::ignoreMessage(QtWarningMsg, "not shown, an error box is open: Cannot open file a.cue.");
    QTest::ignoreMessage(QtWarningMsg, "not shown, an error box is open: disk full.");
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^not shown")));
    int reportedInside = 0;
    int nested = -1;
    reportWithBoxOpen(QStringLiteral("Cannot open file first.cue"), [&](QMessageBox *) {
        ErrorBoxCatcher inner; // closes a box opened in this one, which must not happen
        for (int i = 0; i < 150; ++i) {
            reportErrors([&] {
                if (i % 2)
                    throw std::runtime_error("disk full");
                throw Error(QStringLiteral("Cannot open file a.cue"));
            });
            ++reportedInside;
        }
        nested = int(inner.boxes.size());
    });
    QCOMPARE(reportedInside, 150);
    QCOMPARE(nested, 0);

    // Closed, the next error has a box again.
    ErrorBoxCatcher catcher;
    reportErrors([] { throw Error(QStringLiteral("Cannot open file a.cue")); });
    QCOMPARE(catcher.boxes.size(), 1);
}

int main(int argc, char **argv)
{
    Application app(argc, argv);
    Application::setApplicationName(QStringLiteral("spindeck"));
    TestErrorBox test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_errorbox.moc"
