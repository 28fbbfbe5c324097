#include "application.h"
#include "error.h"
#include "errorbox.h"
#include "errorboxcatcher.h"
#include "errorreport.h"
#include "timage.h"

#include <QTest>

#include <stdexcept>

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
    for (int i = 0; i < 3; ++i)
        QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QTRY_COMPARE(thrower.handled, 3);
    // The second box may open inside the first one's loop, so the order is not fixed.
    QStringList texts;
    for (const ErrorBoxCatcher::Box &box : catcher.boxes)
        texts << box.text;
    texts.sort();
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

int main(int argc, char **argv)
{
    Application app(argc, argv);
    Application::setApplicationName(QStringLiteral("spindeck"));
    TestErrorBox test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_errorbox.moc"
