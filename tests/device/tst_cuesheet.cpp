// SPDX-License-Identifier: GPL-3.0-or-later
#include "cuesheet.h"

#include <QTest>

// Checks, on sheet text and path strings alone, which data file and CD-Text files a cue sheet
// leads to and whether it counts as playable. Three of the tests are tables: a method ending in
// _data adds the rows, and Qt Test runs the method of the same name once per row, which fetches
// the columns by name. The /discs paths are plain strings that no test creates on disk. The tests
// share no state, so a row or test can run alone.
class TestCueSheet : public QObject
{
    Q_OBJECT

private slots:
    void readsTheDataFileLibcdioReads_data();
    void readsTheDataFileLibcdioReads();
    void playsOnlyWhatLibcdioPlaysRight_data();
    void playsOnlyWhatLibcdioPlaysRight();
    void cdTextFilesAsLibcdioOpensThem_data();
    void cdTextFilesAsLibcdioOpensThem();
    void aCopyLeavesOutOnlyTheCdTextFiles();
};

void TestCueSheet::readsTheDataFileLibcdioReads_data()
{
    QTest::addColumn<QString>("cue");
    QTest::addColumn<QString>("data");
    QTest::newRow("lower case") << "/discs/album.cue"
                                << "/discs/album.bin";
    QTest::newRow("upper case") << "/discs/ALBUM.CUE"
                                << "/discs/ALBUM.BIN";
    // The case of the extension is not copied letter by letter: CUE gives BIN, but Cue gives bin,
    // while the stem Album stays as written.
    QTest::newRow("mixed case keeps the sheet's stem") << "/discs/Album.Cue"
                                                       << "/discs/Album.bin";
}

void TestCueSheet::readsTheDataFileLibcdioReads()
{
    QFETCH(QString, cue);
    QFETCH(QString, data);
    QVERIFY(isCueSheet(cue));
    QCOMPARE(cueDefaultDataFile(cue), data);
}

void TestCueSheet::playsOnlyWhatLibcdioPlaysRight_data()
{
    QTest::addColumn<QByteArray>("sheet");
    QTest::addColumn<QString>("data"); ///< empty: not played

    // Appended to nearly every row, because a sheet without a track is refused whatever its FILE
    // line says.
    const QByteArray track = "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
    const QString album = QStringLiteral("/discs/album.bin");
    QTest::newRow("quoted name of the data file") << "FILE \"album.bin\" BINARY\n" + track << album;
    QTest::newRow("bare name, tab, CRLF") << "FILE\talbum.bin BINARY\r\n" + track << album;
    QTest::newRow("absolute name of the data file")
        << "FILE \"/discs/album.bin\" BINARY\n" + track << album;
    // The name is judged after the path is resolved: x/../album.bin comes down to
    // /discs/album.bin. CD-Text names get no such leniency.
    QTest::newRow("through a sub-folder and back")
        << "FILE \"x/../album.bin\" BINARY\n" + track << album;
    QTest::newRow("type in lower case") << "FILE \"album.bin\" binary\n" + track << album;
    QTest::newRow("no FILE line: the file named after the sheet") << track << album;
    QTest::newRow("another file of the folder")
        << "FILE \"Other Name.bin\" BINARY\n" + track << QStringLiteral("/discs/Other Name.bin");
    // Quoted and bare spellings of o.bin count as one file, so a second FILE line alone does not
    // rule a sheet out; a second name does.
    QTest::newRow("the same file on every FILE line") << "FILE \"o.bin\" BINARY\n" + track
            + "FILE o.bin BINARY\n  TRACK 02 AUDIO\n" << QStringLiteral("/discs/o.bin");
    QTest::newRow("a file of a sub-folder") << "FILE \"x/album.bin\" BINARY\n" + track << QString();
    QTest::newRow("a file of the folder above")
        << "FILE \"../album.bin\" BINARY\n" + track << QString();
    QTest::newRow("a file of another folder")
        << "FILE \"/music/album.bin\" BINARY\n" + track << QString();
    QTest::newRow("the folder itself") << "FILE \".\" BINARY\n" + track << QString();
    QTest::newRow("the sheet itself: its text as noise")
        << "FILE \"album.cue\" BINARY\n" + track << QString();
    QTest::newRow("big-endian samples: noise")
        << "FILE \"album.bin\" MOTOROLA\n" + track << QString();
    QTest::newRow("compressed audio: noise") << "FILE \"album.flac\" WAVE\n" + track << QString();
    QTest::newRow("one file per track") << "FILE \"album.bin\" BINARY\n" + track
            + "FILE \"track2.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n"
                                        << QString();
    QTest::newRow("unclosed quote") << "FILE \"album.bin BINARY\n" + track << QString();
    QTest::newRow("no tracks: no disc") << QByteArray("FILE \"album.bin\" BINARY\n") << QString();
    QTest::newRow("empty") << QByteArray() << QString();
    // The length is given because the bytes start with a NUL: without it the array would end there
    // and repeat the empty row.
    QTest::newRow("binary junk") << QByteArray("\x00\xff\x10TRACKFILE", 12) << QString();
}

void TestCueSheet::playsOnlyWhatLibcdioPlaysRight()
{
    QFETCH(QByteArray, sheet);
    QFETCH(QString, data);
    const QString cue = QStringLiteral("/discs/album.cue");
    const CueFiles files = cueFiles(sheet, cue);
    QCOMPARE(files.data, data);
    // Set only for an accepted file that differs from the sheet's default: true for /discs/o.bin,
    // false for /discs/album.bin and for a refused sheet.
    QCOMPARE(files.elsewhere, !data.isEmpty() && data != cueDefaultDataFile(cue));
    QCOMPARE(cueSheetPlayable(sheet, cue), !data.isEmpty());
}

// libcdio opens a CD-Text file by itself while it reads the sheet, by the name it parses: a pipe
// there would block it for good. Only a plain name of the sheet's folder is let through.
void TestCueSheet::cdTextFilesAsLibcdioOpensThem_data()
{
    QTest::addColumn<QByteArray>("sheet");
    QTest::addColumn<QStringList>("cdText"); ///< the files checked; one "-": not played

    const QByteArray disc = "FILE \"album.bin\" BINARY\n  TRACK 01 AUDIO\n";
    // A marker is needed because an empty list already means a playable sheet without CD-Text.
    const QStringList refused = {QStringLiteral("-")};
    QTest::newRow("none") << disc << QStringList();
    QTest::newRow("quoted plain name")
        << "CDTEXTFILE \"album.cdt\"\n" + disc << QStringList {QStringLiteral("/discs/album.cdt")};
    QTest::newRow("bare name after a tab, CRLF")
        << "  CDTEXTFILE\talbum.cdt\r\n" + disc << QStringList {QStringLiteral("/discs/album.cdt")};
    // Only the first space separates keyword and name; the second becomes the first character of
    // the file name.
    QTest::newRow("a space kept as libcdio keeps it")
        << "CDTEXTFILE  a b.cdt\n" + disc << QStringList {QStringLiteral("/discs/ a b.cdt")};
    QTest::newRow("another folder") << "CDTEXTFILE \"/dev/zero\"\n" + disc << refused;
    QTest::newRow("through a sub-folder") << "CDTEXTFILE \"x/../a.cdt\"\n" + disc << refused;
    QTest::newRow("the folder above") << "CDTEXTFILE ..\n" + disc << refused;
    QTest::newRow("no name") << "CDTEXTFILE \"\"\n" + disc << refused;
    // The four bytes of "REM " and 4091 fillers make 4095, which with a terminating NUL fill 4096.
    // The keyword therefore opens the next read, although split at newlines alone it would be part
    // of the remark.
    QTest::newRow("hidden past the 4096 bytes libcdio reads as one line")
        << "REM " + QByteArray(4091, 'x') + "CDTEXTFILE \"/dev/zero\"\n" + disc << refused;
    // The NUL is added as a separate character, since one inside the literal would end the
    // conversion. The name stops before "/x", which would otherwise make it a path.
    QTest::newRow("cut at a NUL as libcdio cuts it") << QByteArray("CDTEXTFILE a.cdt") + '\0'
            + "/x\n" + disc << QStringList {QStringLiteral("/discs/a.cdt")};
}

void TestCueSheet::cdTextFilesAsLibcdioOpensThem()
{
    QFETCH(QByteArray, sheet);
    QFETCH(QStringList, cdText);
    const CueFiles files = cueFiles(sheet, QStringLiteral("/discs/album.cue"));
    if (cdText == QStringList {QStringLiteral("-")}) {
        // One refused CD-Text name empties the whole result, data file included, so the checks
        // below do not apply.
        QCOMPARE(files, CueFiles {});
        return;
    }
    QCOMPARE(files.data, QStringLiteral("/discs/album.bin"));
    QCOMPARE(files.cdText, cdText);
}

void TestCueSheet::aCopyLeavesOutOnlyTheCdTextFiles()
{
    // Lines as libcdio reads them, a NUL and what follows it included.
    const QByteArray remark = QByteArray("REM ") + '\0' + "CDTEXTFILE x\n";
    const QByteArray file = "FILE \"o.bin\" BINARY\r\n";
    // Without a final newline, to show that the copy adds none.
    const QByteArray track = "  TRACK 01 AUDIO\n    INDEX 01 00:00:00";
    const QByteArray sheet
        = "CDTEXTFILE \"album.cdt\"\n" + remark + file + "  CDTEXTFILE a.cdt\n" + track;
    // The kept lines must match byte for byte, CRLF included. The remark stays because its
    // CDTEXTFILE is not the line's first word.
    QCOMPARE(cueSheetCopy(sheet), remark + file + track);
}

QTEST_APPLESS_MAIN(TestCueSheet)
#include "tst_cuesheet.moc"
