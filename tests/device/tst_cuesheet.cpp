#include "cuesheet.h"

#include <QTest>

class TestCueSheet : public QObject
{
    Q_OBJECT

private slots:
    void readsTheDataFileLibcdioReads_data();
    void readsTheDataFileLibcdioReads();
    void playsOnlyWhatLibcdioPlaysRight_data();
    void playsOnlyWhatLibcdioPlaysRight();
};

void TestCueSheet::readsTheDataFileLibcdioReads_data()
{
    QTest::addColumn<QString>("cue");
    QTest::addColumn<QString>("data");
    QTest::newRow("lower case") << "/discs/album.cue"
                                << "/discs/album.bin";
    QTest::newRow("upper case") << "/discs/ALBUM.CUE"
                                << "/discs/ALBUM.BIN";
    QTest::newRow("mixed case keeps the sheet's stem") << "/discs/Album.Cue"
                                                       << "/discs/Album.bin";
}

void TestCueSheet::readsTheDataFileLibcdioReads()
{
    QFETCH(QString, cue);
    QFETCH(QString, data);
    QVERIFY(isCueSheet(cue));
    QCOMPARE(cueDataFile(cue), data);
}

void TestCueSheet::playsOnlyWhatLibcdioPlaysRight_data()
{
    QTest::addColumn<QByteArray>("sheet");
    QTest::addColumn<bool>("playable");

    const QByteArray track = "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
    QTest::newRow("quoted name of the data file") << "FILE \"album.bin\" BINARY\n" + track << true;
    QTest::newRow("bare name, tab, CRLF") << "FILE\talbum.bin BINARY\r\n" + track << true;
    QTest::newRow("absolute name of the data file")
        << "FILE \"/discs/album.bin\" BINARY\n" + track << true;
    QTest::newRow("through a sub-folder and back")
        << "FILE \"x/../album.bin\" BINARY\n" + track << true;
    QTest::newRow("type in lower case") << "FILE \"album.bin\" binary\n" + track << true;
    QTest::newRow("another file: another disc's sound")
        << "FILE \"other.bin\" BINARY\n" + track << false;
    QTest::newRow("big-endian samples: noise") << "FILE \"album.bin\" MOTOROLA\n" + track << false;
    QTest::newRow("compressed audio: noise") << "FILE \"album.flac\" WAVE\n" + track << false;
    QTest::newRow("one file per track") << "FILE \"album.bin\" BINARY\n" + track
            + "FILE \"track2.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n"
                                        << false;
    QTest::newRow("unclosed quote") << "FILE \"album.bin BINARY\n" + track << false;
    QTest::newRow("no tracks: no disc") << QByteArray("FILE \"album.bin\" BINARY\n") << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("binary junk") << QByteArray("\x00\xff\x10TRACKFILE", 12) << false;
}

void TestCueSheet::playsOnlyWhatLibcdioPlaysRight()
{
    QFETCH(QByteArray, sheet);
    QFETCH(bool, playable);
    QCOMPARE(cueSheetPlayable(sheet, QStringLiteral("/discs/album.cue")), playable);
}

QTEST_APPLESS_MAIN(TestCueSheet)
#include "tst_cuesheet.moc"
