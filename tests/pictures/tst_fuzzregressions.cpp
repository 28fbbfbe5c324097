#include "error.h"
#include "picturefile.h"

#include <QDir>
#include <QFile>
#include <QTest>

// Every input the skin-loader fuzzer once crashed on, decoded as the player decodes main.bmp:
// refused with the loader's own error, or a picture within the memory bound.
class TestFuzzRegressions : public QObject
{
    Q_OBJECT

private slots:
    void replay_data();
    void replay();
};

void TestFuzzRegressions::replay_data()
{
    QTest::addColumn<QString>("path");
    const QDir dir(QStringLiteral(REGRESSIONS_DIR));
    const QStringList files = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    QVERIFY2(dir.exists(), REGRESSIONS_DIR);
    bool any = false;
    for (const QString &file : files) {
        if (file.endsWith(QLatin1String(".md")))
            continue;
        QTest::newRow(qPrintable(file)) << dir.filePath(file);
        any = true;
    }
    if (!any)
        QTest::newRow("none yet") << QString();
}

void TestFuzzRegressions::replay()
{
    QFETCH(QString, path);
    if (path.isEmpty())
        QSKIP("the fuzzer has not found a crashing input so far");
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    try {
        const QImage image = decodeBitmap(file.readAll());
        QVERIFY(!image.isNull());
        QVERIFY(image.sizeInBytes() <= maxBitmapBytes);
    } catch (const Error &error) {
        QCOMPARE(error.message(), QStringLiteral("Bitmap image is not valid"));
    }
}

QTEST_GUILESS_MAIN(TestFuzzRegressions)
#include "tst_fuzzregressions.moc"
