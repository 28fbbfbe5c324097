// SPDX-License-Identifier: GPL-3.0-or-later
#include "skinfixtures.h"
#include "topendialog.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

// Runs the open dialog for real, lets a callback act on the Qt file dialog while it is up, and
// then checks what remains: the file name and the process's current folder. Qt Test calls init()
// before each test and cleanup() after it, so each one starts with a new dialog and with the
// temporary folder as current folder. The folder's path is shared by all tests; only its contents
// are renewed.
class TestOpenDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void cancelChangesNothing();
    void filters_data();
    void filters();
    void confirmedFileBecomesCurrentFolder();
    void typedNameGetsDefaultExtension();

private:
    /// Runs the dialog, handing it to `act` once it is up; true when confirmed.
    bool runDialog(const std::function<void(QFileDialog *)> &act);

    QWidget m_owner;
    TOpenDialog *m_dialog = nullptr;
    QTemporaryDir m_dir;
    QString m_oldCurrent;
};

bool TestOpenDialog::runDialog(const std::function<void(QFileDialog *)> &act)
{
    bool confirmed = false;
    const bool seen = withFileDialog([&] { confirmed = m_dialog->execute(); }, act);
    // False also when withFileDialog() reports failure, so a false result alone does not prove a
    // cancel. A test that needs to know must record that its callback ran.
    return seen && confirmed;
}

void TestOpenDialog::init()
{
    QVERIFY(m_dir.isValid());
    // Saved before the change below, so that cleanup() can put it back.
    m_oldCurrent = QDir::currentPath();
    QVERIFY(QDir(m_dir.path()).mkpath("skins"));
    QVERIFY(QDir::setCurrent(m_dir.path()));
    m_dialog = new TOpenDialog(&m_owner);
    m_dialog->setFilter("Skins|*.bmp");
    m_dialog->setDefaultExt("bmp");
}

void TestOpenDialog::cleanup()
{
    delete m_dialog;
    // Leaves the temporary folder before deleting it, as some systems refuse to remove a current
    // folder.
    QDir::setCurrent(m_oldCurrent);
    QVERIFY(QDir(m_dir.path()).removeRecursively());
    // The folder itself went with its contents, and the next init() needs it at the same path.
    QVERIFY(QDir().mkpath(m_dir.path()));
}

void TestOpenDialog::cancelChangesNothing()
{
    QVERIFY(writeFile("skins/blue.bmp", {}));
    QFileDialog *seen = nullptr;
    QString directory, title, suffix;
    QStringList filters;
    // Both start at the wrong answer, so the checks fail if the callback never sets them.
    bool native = true, sizeGrip = false;
    const bool confirmed = runDialog([&](QFileDialog *dialog) {
        seen = dialog;
        directory = dialog->directory().absolutePath();
        title = dialog->windowTitle();
        suffix = dialog->defaultSuffix();
        filters = dialog->nameFilters();
        native = !dialog->testOption(QFileDialog::DontUseNativeDialog);
        sizeGrip = dialog->isSizeGripEnabled();
        // A name is filled in before the cancel, to show that a typed file is dropped too. The
        // object name is the one Qt gives the edit field in its own, non-native dialog.
        if (auto *edit = dialog->findChild<QLineEdit *>("fileNameEdit"))
            edit->setText(m_dir.filePath("skins/blue.bmp"));
        dialog->reject();
    });

    QVERIFY(!confirmed);
    // Compared with null only; the dialog may be gone by now, which is why its values were copied
    // in the callback.
    QVERIFY(seen);
    QCOMPARE(m_dialog->fileName(), QString());
    QCOMPARE(QDir::currentPath(), m_dir.path());
    QCOMPARE(directory, m_dir.path());
    QCOMPARE(title, QStringLiteral("Open"));
    QCOMPARE(suffix, QStringLiteral("bmp"));
    QCOMPARE(filters, QStringList {"Skins (*.bmp)"});
    QVERIFY(!native);
    QVERIFY(sizeGrip);
}

void TestOpenDialog::filters_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("nameFilters");
    QTest::newRow("one pair") << "Skins|*.bmp" << QStringList {"Skins (*.bmp)"};
    // Bars separate descriptions from patterns in turn, so these four parts make two filters. The
    // semicolon between patterns becomes a space.
    QTest::newRow("two pairs, several patterns")
        << "Pictures|*.bmp;*.dib|All files|*"
        << QStringList {"Pictures (*.bmp *.dib)", "All files (*)"};
}

void TestOpenDialog::filters()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, nameFilters);
    m_dialog->setFilter(filter);
    QStringList seen;
    // The result is not needed: if the callback never ran, the list stays empty and the comparison
    // fails.
    runDialog([&](QFileDialog *dialog) {
        seen = dialog->nameFilters();
        dialog->reject();
    });
    QCOMPARE(seen, nameFilters);
}

void TestOpenDialog::confirmedFileBecomesCurrentFolder()
{
    const QString skin = m_dir.filePath("skins/blue.bmp");
    QVERIFY(writeFile(skin, {}));
    QVERIFY(runDialog(choose(skin)));
    QCOMPARE(m_dialog->fileName(), skin);
    QCOMPARE(QDir::currentPath(), m_dir.filePath("skins"));

    // The next run opens where the last one left off, and cancelling there keeps it.
    QString directory;
    QVERIFY(!runDialog([&](QFileDialog *dialog) {
        directory = dialog->directory().absolutePath();
        dialog->reject();
    }));
    QCOMPARE(directory, m_dir.filePath("skins"));
    QCOMPARE(QDir::currentPath(), m_dir.filePath("skins"));
    QCOMPARE(m_dialog->fileName(), skin);
}

void TestOpenDialog::typedNameGetsDefaultExtension()
{
    // No such file yet: a completion could not supply the extension, only the default can.
    QVERIFY(QDir::setCurrent(m_dir.filePath("skins")));
    // init() set the default extension to "bmp", so "green" must come back as "green.bmp" in the
    // current folder.
    QVERIFY(runDialog(type("green")));
    QCOMPARE(m_dialog->fileName(), m_dir.filePath("skins/green.bmp"));
}

QTEST_MAIN(TestOpenDialog)
#include "tst_topendialog.moc"
