// SPDX-License-Identifier: GPL-3.0-or-later
#include "error.h"
#include "picturefile.h"
#include "savekillpictures.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <csignal>
#include <thread>

class TestSaveKill : public QObject
{
    Q_OBJECT

private slots:
    void killedSaveLeavesOldOrNewPicture();
};

void TestSaveKill::killedSaveLeavesOldOrNewPicture()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString mainBmp = dir.filePath(QStringLiteral("main.bmp"));
    const QImage before = oldPicture();
    const QImage after = newPicture();
    saveBitmapFile(before, mainBmp);

    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("kill moments drawn with seed %u", seed);
    QRandomGenerator random(seed);
    constexpr int rounds = 50;
    int oldSeen = 0;
    int newSeen = 0;
    int cutShort = 0; // kills that landed in the middle of a save
    int saves = 0;
    int leftovers = 0;
    for (int round = 0; round < rounds; ++round) {
        QProcess saver;
        saver.start(QStringLiteral(SKINSAVER), {mainBmp});
        QVERIFY(saver.waitForStarted());
        while (!saver.canReadLine())
            QVERIFY2(saver.waitForReadyRead(30000), "the saver never got ready");
        QCOMPARE(saver.readLine(), QByteArray("ready\n"));

        // The fault itself: a kill at a random moment of the saves, not a wait for anything.
        std::this_thread::sleep_for(std::chrono::milliseconds(random.bounded(250)));
        QCOMPARE(::kill(pid_t(saver.processId()), SIGKILL), 0);
        QVERIFY(saver.waitForFinished(30000));
        QCOMPARE(saver.exitStatus(), QProcess::CrashExit); // killed, not failed on its own
        const QByteArray said = saver.readAllStandardOutput();
        saves += int(said.count("saved\n"));
        cutShort += said.endsWith("saving\n");

        // What the next start reads: one of the two pictures, whole.
        QImage found;
        try {
            found = loadPictureFile(mainBmp).convertToFormat(QImage::Format_RGB32);
        } catch (const Error &error) {
            QFAIL(qPrintable(QStringLiteral("round %1: %2").arg(round).arg(error.message())));
        }
        QVERIFY2(found == before || found == after, qPrintable(QString::number(round)));
        ++(found == before ? oldSeen : newSeen);

        // Where the file system cannot make unnamed files, a killed save leaves its named
        // temporary file; it must never be taken for a skin, neither as main.bmp nor in the
        // dialog's "*.bmp" list. Removed here only to spare the disk.
        const QStringList rest = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        for (const QString &name : rest) {
            if (name == QLatin1String("main.bmp"))
                continue;
            QVERIFY2(name.startsWith(QLatin1String("main.bmp.")), qPrintable(name));
            QVERIFY2(!name.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive), qPrintable(name));
            QVERIFY(QFile::remove(dir.filePath(name)));
            ++leftovers;
        }
    }
    qInfo("%d kills: %d cut a save short, %d saves completed, %d temporary files left; old "
          "picture found %d times, new %d times",
        rounds, cutShort, saves, leftovers, oldSeen, newSeen);
    // Otherwise the kills missed the saves altogether and proved nothing.
    QVERIFY(cutShort > 0);
    QVERIFY(oldSeen > 0 && newSeen > 0);
}

QTEST_GUILESS_MAIN(TestSaveKill)
#include "tst_savekill.moc"
