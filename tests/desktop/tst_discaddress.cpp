// SPDX-License-Identifier: GPL-3.0-or-later
// The addresses the desktop and a second start hand the player, and the one it hands over.

#include "discaddress.h"
#include "localpath.h"

#include <QTest>

// Checks, by tables of cases, the function that turns an argument or address into a drive or image
// path, and the one that turns such a path into an address. The reader gives an optional: no value
// means refused, while an empty path means the default drive. The last test feeds the writer's
// result back to the reader, so the two have to agree on escaping. File names may hold bytes that
// are not UTF-8, and these must survive both ways.
class TestDiscAddress : public QObject
{
    Q_OBJECT

private slots:
    void takes_data();
    void takes();
    void refuses_data();
    void refuses();
    void handsOverWhatItTakesBack_data();
    void handsOverWhatItTakesBack();
};

void TestDiscAddress::takes_data()
{
    QTest::addColumn<QString>("argument");
    // Bytes rather than text, so that a name which is not valid UTF-8 can be compared exactly.
    QTest::addColumn<QByteArray>("driveOrImage"); // the file name's bytes

    QTest::newRow("no argument: the default drive") << "" << QByteArray();
    QTest::newRow("absolute path") << "/home/me/disc.cue" << QByteArray("/home/me/disc.cue");
    QTest::newRow("relative path") << "discs/disc.cue" << QByteArray("discs/disc.cue");
    // An unknown word and a colon without slashes stay a file name. Only the file and cdda schemes
    // are refused in that form, as the refusal table shows.
    QTest::newRow("plain name holding a colon") << "take:2.cue" << QByteArray("take:2.cue");
    // A scheme must begin with a letter, so even the two slashes do not make this an address.
    QTest::newRow("colon after a digit first: no scheme")
        << "2x://a.cue" << QByteArray("2x://a.cue");
    QTest::newRow("colon after a space: no scheme")
        << "my disc:1.cue" << QByteArray("my disc:1.cue");
    // Escapes are decoded in addresses only; a plain path keeps its percent sign.
    QTest::newRow("percent sign in a plain path") << "/a%20b.cue" << QByteArray("/a%20b.cue");
    QTest::newRow("drive node") << "/dev/sr0" << QByteArray("/dev/sr0");
    // A bare name is looked up under /dev, so sr0 becomes /dev/sr0. With a third slash, as two
    // rows below, the path is taken as it stands.
    QTest::newRow("cdda drive name") << "cdda://sr0" << QByteArray("/dev/sr0");
    QTest::newRow("cdda drive name, trailing slash") << "cdda://sr0/" << QByteArray("/dev/sr0");
    QTest::newRow("cdda drive path") << "cdda:///dev/sr0" << QByteArray("/dev/sr0");
    QTest::newRow("cdda scheme in capitals") << "CDDA://sr1" << QByteArray("/dev/sr1");
    QTest::newRow("cdda without a drive") << "cdda://" << QByteArray();
    QTest::newRow("cdda root") << "cdda:///" << QByteArray();
    QTest::newRow("file") << "file:///a%20b.cue" << QByteArray("/a b.cue");
    QTest::newRow("file on localhost")
        << "file://localhost/discs/x.cue" << QByteArray("/discs/x.cue");
    QTest::newRow("file with one slash") << "file:/x.cue" << QByteArray("/x.cue");
    QTest::newRow("file, UTF-8 escaped")
        << "file:///caf%C3%A9.cue" << QByteArray("/caf\xc3\xa9.cue");
    // %E9 is a single byte that is not valid UTF-8 by itself. Decoding it as text would replace
    // it, and the file would no longer be found.
    QTest::newRow("file, Latin-1 byte kept") << "file:///caf%E9.cue" << QByteArray("/caf\xe9.cue");
    QTest::newRow("file, unescaped text") << "file:///café.cue" << QByteArray("/caf\xc3\xa9.cue");
    // Plus means a space in web form data, not in a file address.
    QTest::newRow("file, plus stays plus") << "file:///a+b.cue" << QByteArray("/a+b.cue");
    QTest::newRow("file, escaped percent, hash and question mark")
        << "file:///100%25%23%3F.cue" << QByteArray("/100%#?.cue");
    // Double slashes and ".." stay, since with symbolic links a shortened path can lead to another
    // file.
    QTest::newRow("file, nothing cleaned up")
        << "file:///a//b/../c.cue" << QByteArray("/a//b/../c.cue");
}

void TestDiscAddress::takes()
{
    QFETCH(QString, argument);
    QFETCH(QByteArray, driveOrImage);
    const std::optional<QString> taken = discFromAddress(argument);
    // Ends the test on a refusal, before the value is read from an empty optional.
    QVERIFY(taken.has_value());
    QCOMPARE(localPath(*taken), driveOrImage);
}

void TestDiscAddress::refuses_data()
{
    QTest::addColumn<QString>("argument");

    QTest::newRow("web address") << "http://example.org/disc.cue";
    QTest::newRow("network share") << "smb://server/share/disc.cue";
    // These three characters are allowed in a scheme after its first letter, so this is an address
    // of an unknown kind and not a file name.
    QTest::newRow("scheme with plus, dot and dash") << "svn+a.b-c://server/disc.cue";
    QTest::newRow("cdda drive name with a space") << "cdda://sr 0";
    QTest::newRow("cdda drive name with a semicolon") << "cdda://sr0;rm";
    QTest::newRow("file on another machine") << "file://server/disc.cue";
    QTest::newRow("file, relative") << "file:disc.cue";
    QTest::newRow("file without a path") << "file://";
    // An unescaped question mark starts a query; one that belongs to the name is written %3F.
    QTest::newRow("file with a query") << "file:///a.cue?track=2";
    QTest::newRow("file with a fragment") << "file:///a.cue#t=1";
    QTest::newRow("escape of one digit") << "file:///a%2.cue";
    QTest::newRow("escape of no digits") << "file:///a%zz.cue";
    QTest::newRow("escape cut off") << "file:///a%";
    // A zero byte would end the path early when it is handed to the system as a C string.
    QTest::newRow("escaped NUL") << "file:///a%00.cue";
    QTest::newRow("cdda without slashes") << "cdda:sr0";
    // With /dev in front, the name would lead to /dev/../etc/passwd.
    QTest::newRow("cdda climbing out of /dev") << "cdda://../etc/passwd";
    QTest::newRow("cdda drive name with a slash escaped") << "cdda://sr0%2F..";
    QTest::newRow("cdda track file") << "cdda://sr0/Track%201.wav";
    QTest::newRow("cdda relative path") << "cdda://sr0/dev";
}

void TestDiscAddress::refuses()
{
    QFETCH(QString, argument);
    const std::optional<QString> taken = discFromAddress(argument);
    // On failure the message shows the path wrongly taken; value_or() keeps the expression valid
    // when there is none.
    QVERIFY2(!taken, qPrintable(taken.value_or(QString())));
}

void TestDiscAddress::handsOverWhatItTakesBack_data()
{
    QTest::addColumn<QString>("driveOrImage");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("address");
    // What the reader gives back. It differs from the first column for a relative path, which
    // comes back joined to the folder.
    QTest::addColumn<QString>("absolute");

    QTest::newRow("default drive: nothing to hand over") << ""
                                                         << "/home/me"
                                                         << ""
                                                         << "";
    QTest::newRow("drive") << "/dev/sr0"
                           << "/home/me"
                           << "file:///dev/sr0"
                           << "/dev/sr0";
    QTest::newRow("relative image, against our folder") << "discs/a b.cue"
                                                        << "/home/me"
                                                        << "file:///home/me/discs/a%20b.cue"
                                                        << "/home/me/discs/a b.cue";
    // The semicolon and plus are escaped as well, although the reader would take a bare plus
    // literally.
    QTest::newRow("characters an address reserves") << "/x/100%#?;+.cue"
                                                    << "/"
                                                    << "file:///x/100%25%23%3F%3B%2B.cue"
                                                    << "/x/100%#?;+.cue";
    QTest::newRow("UTF-8") << "/caf\u00e9.cue"
                           << "/"
                           << "file:///caf%C3%A9.cue"
                           << "/caf\u00e9.cue";
    // pathFromLocal() carries the byte E9 into the string; it must leave as %E9 and come back as
    // the same string.
    QTest::newRow("a byte that is not UTF-8")
        << pathFromLocal("/caf\xe9.cue") << "/"
        << "file:///caf%E9.cue" << pathFromLocal("/caf\xe9.cue");
}

void TestDiscAddress::handsOverWhatItTakesBack()
{
    QFETCH(QString, driveOrImage);
    QFETCH(QString, folder);
    QFETCH(QString, address);
    QFETCH(QString, absolute);
    QCOMPARE(handoverAddress(driveOrImage, folder), address);
    // For the default drive the address is empty, and the reader must give back an empty path, not
    // a refusal.
    QCOMPARE(discFromAddress(address), std::optional<QString>(absolute));
}

// No application object is created; these tests work on strings and bytes alone.
QTEST_APPLESS_MAIN(TestDiscAddress)
#include "tst_discaddress.moc"
