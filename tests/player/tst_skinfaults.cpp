// SPDX-License-Identifier: GPL-3.0-or-later
#include "application.h"
#include "errorboxcatcher.h"
#include "picturefile.h"
#include "timage.h"
#include "unit1.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <memory>

namespace {

/// Root passes every permission check, so a read-only folder would not stop its saves. While
/// this lives, the calling thread (the one that saves) drops the capabilities that let it, and
/// checks permissions like any user; nothing changes for other users.
class PermissionChecks
{
public:
    PermissionChecks()
    {
        if (geteuid() != 0)
            return;
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            reduced[cap / 32].effective &= ~(1u << (cap % 32));
        m_dropped = syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~PermissionChecks()
    {
        if (m_dropped)
            syscall(SYS_capset, &m_header, m_saved);
    }
    PermissionChecks(const PermissionChecks &) = delete;
    PermissionChecks &operator=(const PermissionChecks &) = delete;

    /// False when the process is root and could not give up its privileges.
    bool enforced() const { return geteuid() != 0 || m_dropped; }

private:
    __user_cap_header_struct m_header {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2] {};
    bool m_dropped = false;
};

/// Plays the user of a skin choice: picks "Skins" in the context menu, then confirms `fileName`
/// in the dialog. Error boxes are left to an ErrorBoxCatcher.
class SkinChooser : public QObject
{
public:
    explicit SkinChooser(QString fileName)
        : m_fileName(std::move(fileName))
    {
        connect(&m_timer, &QTimer::timeout, this, &SkinChooser::poll);
        m_timer.start(5);
    }

    bool menuSeen = false;
    bool dialogConfirmed = false;

private:
    void poll()
    {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            for (QAction *action : menu->actions()) {
                if (!menuSeen && action->text() == QLatin1String("Skins")) {
                    menuSeen = true;
                    QTest::mouseClick(
                        menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                }
            }
            return;
        }
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        // Closing the dialog before its own event loop runs would leave that loop waiting.
        if (!dialog || QThread::currentThread()->loopLevel() == 0)
            return;
        // selectFile() moves to the file's folder but leaves the name box alone once that box
        // has the focus, so the name is also put there as a user would type it.
        dialog->selectFile(m_fileName);
        if (auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            edit->setText(QFileInfo(m_fileName).fileName());
        dialogConfirmed = true;
        static_cast<QDialog *>(dialog)->accept(); // QFileDialog hides its override
    }

    QString m_fileName;
    QTimer m_timer;
};

/// A picture whose every pixel differs from its neighbours, so any shift or scaling shows.
QImage skinPicture(int width, int height, int seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(
                x, y, qRgb((x * 3 + seed) & 0xff, (y * 5 + seed) & 0xff, (x ^ y) & 0xff));
    return image;
}

QByteArray contentsOf(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QImage shownSkin(const TForm1 &form)
{
    return form.Image4->picture().convertToFormat(QImage::Format_RGB32);
}

enum class Fault { ReadOnlyFolder, MainIsFolder, LinkIntoMissingFolder };

} // namespace

class TestSkinFaults : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void saveFaultKeepsOldSkin_data();
    void saveFaultKeepsOldSkin();
    void oddFolderNames_data();
    void oddFolderNames();

private:
    /// Right-clicks the window, picks "Skins" and confirms `fileName`; false if no dialog came.
    bool chooseSkin(TForm1 &form, const QString &fileName);
    /// A program folder holding `oldSkin` as main.bmp and `newSkin` in a skins folder below it.
    void layOut(const QString &program, const QString &skins, const QString &skinFile);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_oldCurrent;
    const QImage m_oldSkin = skinPicture(372, 88, 0);
    const QImage m_newSkin = skinPicture(300, 70, 90);
};

void TestSkinFaults::init()
{
    m_oldCurrent = QDir::currentPath();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestSkinFaults::cleanup()
{
    QDir::setCurrent(m_oldCurrent);
    // Give back every permission a fault took, so the folder can be removed.
    QDirIterator it(m_dir->path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
        QDirIterator::Subdirectories);
    QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileInfo().isDir() && !it.fileInfo().isSymLink())
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    m_dir.reset();
}

bool TestSkinFaults::chooseSkin(TForm1 &form, const QString &fileName)
{
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return false;
    SkinChooser chooser(fileName);
    QTest::mouseClick(form.windowHandle(), Qt::RightButton, {}, QPoint(250, 50));
    return QTest::qWaitFor([&] {
        return chooser.dialogConfirmed && !QApplication::activeModalWidget();
    }) && chooser.menuSeen;
}

void TestSkinFaults::layOut(const QString &program, const QString &skins, const QString &skinFile)
{
    QVERIFY(QDir().mkpath(skins));
    saveBitmapFile(m_oldSkin, program + QStringLiteral("/main.bmp"));
    saveBitmapFile(m_newSkin, skinFile);
}

void TestSkinFaults::saveFaultKeepsOldSkin_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("startError"); // what the next start reports; empty: the old skin

    QTest::newRow("read-only program folder") << Fault::ReadOnlyFolder << QString();
    QTest::newRow("main.bmp is a folder") << Fault::MainIsFolder << "Cannot open file main.bmp.";
    QTest::newRow("main.bmp links into a missing folder")
        << Fault::LinkIntoMissingFolder << "Cannot open file main.bmp.";
}

void TestSkinFaults::saveFaultKeepsOldSkin()
{
    QFETCH(Fault, fault);
    QFETCH(QString, startError);
    const QString program = m_dir->filePath(QStringLiteral("program"));
    const QString mainBmp = program + QStringLiteral("/main.bmp");
    const QString skin = program + QStringLiteral("/skins/new.bmp");
    layOut(program, program + QStringLiteral("/skins"), skin);
    QVERIFY(QDir::setCurrent(program));

    std::unique_ptr<PermissionChecks> checks;
    switch (fault) {
    case Fault::ReadOnlyFolder:
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
        checks = std::make_unique<PermissionChecks>();
        QVERIFY(checks->enforced());
        break;
    case Fault::MainIsFolder:
        QVERIFY(QFile::remove(mainBmp));
        QVERIFY(QDir().mkpath(mainBmp + QStringLiteral("/inside")));
        break;
    case Fault::LinkIntoMissingFolder:
        QVERIFY(QFile::remove(mainBmp));
        QVERIFY(QFile::link(QStringLiteral("gone/main.bmp"), mainBmp));
        break;
    }
    const QByteArray oldBytes = contentsOf(mainBmp);
    const QStringList oldEntries = QDir(program).entryList(QDir::AllEntries | QDir::Hidden);

    ErrorBoxCatcher catcher;
    {
        TForm1 form(QStringLiteral(NO_DRIVE));
        catcher.boxes.clear(); // the start-up's own report of a broken main.bmp is not ours
        QVERIFY(chooseSkin(form, skin));
        QTRY_COMPARE(catcher.boxes.size(), 1);
        QCOMPARE(catcher.boxes.first().text, QStringLiteral("Cannot create file ../main.bmp."));
        QCOMPARE(catcher.boxes.first().icon, QMessageBox::Critical);
        // The chosen skin stays on screen for this run.
        QCOMPARE(shownSkin(form), m_newSkin);
    }
    checks.reset();

    // Nothing beside main.bmp changed, and main.bmp is what it was.
    QCOMPARE(QDir(program).entryList(QDir::AllEntries | QDir::Hidden), oldEntries);
    QCOMPARE(contentsOf(mainBmp), oldBytes);
    if (fault == Fault::MainIsFolder)
        QVERIFY(QFileInfo(mainBmp + QStringLiteral("/inside")).isDir());
    if (fault == Fault::LinkIntoMissingFolder)
        QCOMPARE(QFileInfo(mainBmp).symLinkTarget(), program + QStringLiteral("/gone/main.bmp"));

    // The next start from the program folder.
    catcher.boxes.clear();
    QVERIFY(QDir::setCurrent(program));
    TForm1 next(QStringLiteral(NO_DRIVE));
    if (startError.isEmpty()) {
        QVERIFY(catcher.boxes.isEmpty());
        QCOMPARE(shownSkin(next), m_oldSkin);
    } else {
        QCOMPARE(catcher.boxes.size(), 1);
        QCOMPARE(catcher.boxes.first().text, startError);
    }
}

void TestSkinFaults::oddFolderNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("spaces") << " two  spaces ";
    QTest::newRow("quotes") << "it's \"quoted\"";
    QTest::newRow("semicolon") << "a;touch SHELL-RAN;b";
    QTest::newRow("command substitution") << "$(touch SHELL-RAN)";
    QTest::newRow("backticks") << "`touch SHELL-RAN`";
    QTest::newRow("newline") << "first\nsecond";
    QTest::newRow("non-ASCII letters") << QString::fromUtf8("Größe Ёжик 皮肤 é");
    QTest::newRow("leading dash") << "-rf";
    QTest::newRow("redirection and pipes") << "a|b&c>d<e";
    QTest::newRow("backslash and glob") << "back\\slash*?[ab]";
}

void TestSkinFaults::oddFolderNames()
{
    QFETCH(QString, name);
    // The odd name in the program folder, in its skins folder and in the skin file's own name.
    const QString program = m_dir->filePath(name);
    const QString skins = program + QStringLiteral("/skins ") + name;
    const QString skin = skins + QLatin1Char('/') + name + QStringLiteral(".bmp");
    layOut(program, skins, skin);

    ErrorBoxCatcher catcher;
    QVERIFY(QDir::setCurrent(program));
    {
        TForm1 form(QStringLiteral(NO_DRIVE));
        QCOMPARE(shownSkin(form), m_oldSkin);
        QVERIFY(chooseSkin(form, skin));
        QVERIFY2(catcher.boxes.isEmpty(), qPrintable(catcher.boxes.value(0).text));
        QCOMPARE(shownSkin(form), m_newSkin);
        QCOMPARE(QDir::currentPath(), skins);
    }
    QCOMPARE(loadPictureFile(program + QStringLiteral("/main.bmp"))
                 .convertToFormat(QImage::Format_RGB32),
        m_newSkin);
    // The next start from the program folder shows the chosen skin.
    QVERIFY(QDir::setCurrent(program));
    TForm1 next(QStringLiteral(NO_DRIVE));
    QCOMPARE(shownSkin(next), m_newSkin);
    QVERIFY2(catcher.boxes.isEmpty(), qPrintable(catcher.boxes.value(0).text));

    // A shell that ever saw one of these names would have run its command.
    QDirIterator it(
        m_dir->path(), {QStringLiteral("SHELL-RAN")}, QDir::Files, QDirIterator::Subdirectories);
    QVERIFY2(!it.hasNext(), qPrintable(it.hasNext() ? it.next() : QString()));
    QVERIFY(!QFile::exists(m_oldCurrent + QStringLiteral("/SHELL-RAN")));
}

int main(int argc, char **argv)
{
    Application app(argc, argv);
    Application::setApplicationName(QStringLiteral("spindeck"));
    TestSkinFaults test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_skinfaults.moc"
