// SPDX-License-Identifier: GPL-3.0-or-later
#include "localpath.h"
#include "regularfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Checks the helpers that read a file only when it is a regular one and within a size limit, and
// that tell one file from another put in its place. A temporary folder is filled once with a plain
// file, a pipe, a folder, links and a file whose name is not UTF-8, and the tests share it. Qt
// Test runs the slots in the order declared, which matters here: the last test replaces the plain
// file with other content, so the tests that expect the first content must come before it.
class TestRegularFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readsOnlyRegularFiles_data();
    void readsOnlyRegularFiles();
    void readsNoMoreThanAllowed();
    void tellsACopyWithTheSameStampsApart();
    void cleanupTestCase();

private:
    // Reads `name` as Latin-1, so a stray byte passed here would become a real é, two bytes in
    // UTF-8. The name that is not UTF-8 therefore gets its last byte appended after localPath().
    QString path(const char *name) const { return m_folder.filePath(QLatin1String(name)); }
    QTemporaryDir m_folder;
};

void TestRegularFile::initTestCase()
{
    QVERIFY(m_folder.isValid());
    QFile file(path("plain"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // readsNoMoreThanAllowed() builds its limits on this size of seven bytes.
    QCOMPARE(file.write("content"), qint64(7));
    file.close();
    QCOMPARE(::mkfifo(localPath(path("pipe")).constData(), 0600), 0);
    QVERIFY(QDir().mkdir(path("folder")));
    QVERIFY(QFile::link(path("plain"), path("link-to-plain")));
    QVERIFY(QFile::link(path("pipe"), path("link-to-pipe")));
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path("link-to-zero")));
    QVERIFY(QFile::link(path("folder"), path("link-to-folder")));
    // A name that is not UTF-8, as old Latin-1 archives have them.
    const QString latin1 = pathFromLocal(localPath(path("caf")) + "\xe9");
    // open() takes the very bytes localPath() gives back; QFile would encode the name its own way.
    const int fd = ::open(localPath(latin1).constData(), O_WRONLY | O_CREAT, 0600);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "content", 7), ssize_t(7));
    ::close(fd);
}

void TestRegularFile::readsOnlyRegularFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("readable");
    // Each of these would freeze the player (a pipe blocks the open) or flood its memory (a
    // device reads without end) if it were opened as a file.
    QTest::newRow("regular file") << "plain" << true;
    QTest::newRow("link to a regular file") << "link-to-plain" << true;
    QTest::newRow("named pipe") << "pipe" << false;
    QTest::newRow("link to a named pipe") << "link-to-pipe" << false;
    QTest::newRow("link to /dev/zero") << "link-to-zero" << false;
    QTest::newRow("folder") << "folder" << false;
    QTest::newRow("link to a folder") << "link-to-folder" << false;
    QTest::newRow("missing") << "missing" << false;
}

void TestRegularFile::readsOnlyRegularFiles()
{
    QFETCH(QString, name);
    QFETCH(bool, readable);
    const QString file = m_folder.filePath(name);
    // The limit below, 1 << 20 or 1,048,576 bytes, is far above the seven bytes written, so a
    // refusal comes from the kind of file and not from its size.
    QCOMPARE(isRegularFile(file), readable);
    const std::optional<QByteArray> content = readRegularFile(file, 1 << 20);
    QCOMPARE(content.has_value(), readable);
    if (readable)
        QCOMPARE(*content, QByteArray("content"));
}

void TestRegularFile::readsNoMoreThanAllowed()
{
    QVERIFY(readRegularFile(path("plain"), 7).has_value());
    // The limit is inclusive: seven bytes pass with 7. With 6 there is no content at all, rather
    // than the first six bytes.
    QVERIFY(!readRegularFile(path("plain"), 6).has_value());
    const QString latin1 = pathFromLocal(localPath(path("caf")) + "\xe9");
    QCOMPARE(readRegularFile(latin1, 100).value_or("unread"), QByteArray("content"));
}

void TestRegularFile::tellsACopyWithTheSameStampsApart()
{
    const FileIdentity before = fileIdentity(path("plain"));
    QVERIFY(before.exists);
    // Another file of the same size and modification time put in its place, as `cp -p` does.
    QFile copy(path("copy"));
    QVERIFY(copy.open(QIODevice::WriteOnly));
    // As long as "content" but with other bytes, so the size cannot tell the two files apart.
    QCOMPARE(copy.write("CONTENT"), qint64(7));
    copy.close();
    struct stat original
    {
    };
    QCOMPARE(::stat(localPath(path("plain")).constData(), &original), 0);
    // utimensat() expects the access time first and the modification time second. Both carry
    // nanoseconds, so modifiedNs can come out equal.
    const timespec times[2] = {original.st_atim, original.st_mtim};
    QCOMPARE(::utimensat(AT_FDCWD, localPath(path("copy")).constData(), times, 0), 0);
    // Both files exist up to this point, so they have different inodes; afterwards the old path
    // leads to the new one.
    QCOMPARE(
        ::rename(localPath(path("copy")).constData(), localPath(path("plain")).constData()), 0);

    const FileIdentity after = fileIdentity(path("plain"));
    // These two comparisons prove the setup: with size and time equal, the difference must come
    // from something else in the identity.
    QCOMPARE(after.size, before.size);
    QCOMPARE(after.modifiedNs, before.modifiedNs);
    QVERIFY(after != before);
    // Without a change in between, asking again gives an equal identity.
    QCOMPARE(fileIdentity(path("plain")), after);
    QVERIFY(!fileIdentity(path("missing")).exists);
}

// Runs while m_folder still exists: its destructor removes the folder only when the test object
// goes.
void TestRegularFile::cleanupTestCase()
{
    // Qt cannot name this file to remove it with the folder.
    ::unlink((localPath(path("caf")) + "\xe9").constData());
}

QTEST_APPLESS_MAIN(TestRegularFile)
#include "tst_regularfile.moc"
