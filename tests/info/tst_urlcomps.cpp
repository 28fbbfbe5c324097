// SPDX-License-Identifier: GPL-3.0-or-later
// The link label: its look, and what a click hands to the desktop.

#include "contact.h"
#include "displaymain.h"
#include "unit2.h"
#include "urlcomps.h"

#include <QAccessible>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Stands in for the desktop's opener: records each address it is given, one a line.
const char xdgOpenScript[] = R"(#!/bin/sh
printf '%s\n' "$*" >> "$(dirname "$0")/opened"
)";

} // namespace

class TestURLLabel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void looksLikeALink();
    void clickOpensUrlUnchanged_data();
    void clickOpensUrlUnchanged();
    void emptyUrlOpensNothing();
    void init();

private:
    QStringList opened() const;
    void click(QWidget *label, const QString &by = QStringLiteral("click"));

    QTemporaryDir m_bin;
    int m_clickedSignals = 0;
};

void TestURLLabel::initTestCase()
{
    QVERIFY(m_bin.isValid());
    QFile script(m_bin.filePath(QStringLiteral("xdg-open")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    QVERIFY(script.write(xdgOpenScript) > 0);
    script.close();
    QVERIFY(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));
    // Before the first click: the desktop integration looks its opener up only once.
    qputenv("PATH", QFile::encodeName(m_bin.path()) + ':' + qgetenv("PATH"));
}

void TestURLLabel::init()
{
    QFile::remove(m_bin.filePath(QStringLiteral("opened")));
    m_clickedSignals = 0;
}

QStringList TestURLLabel::opened() const
{
    QFile log(m_bin.filePath(QStringLiteral("opened")));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
}

void TestURLLabel::click(QWidget *label, const QString &by)
{
    // A handler the click must not call, as with a label's own click handler.
    connect(
        static_cast<TURLLabel *>(label), &TURLLabel::clicked, this, [this] { ++m_clickedSignals; });
    if (by == QLatin1String("Return"))
        QTest::keyClick(label, Qt::Key_Return);
    else if (by == QLatin1String("Space"))
        QTest::keyClick(label, Qt::Key_Space);
    else if (by == QLatin1String("screen reader"))
        QAccessible::queryAccessibleInterface(label)->actionInterface()->doAction(
            QAccessibleActionInterface::pressAction());
    else
        QTest::mouseClick(label, Qt::LeftButton, {}, label->rect().center());
}

void TestURLLabel::looksLikeALink()
{
    TURLLabel label;
    QVERIFY(label.URL().isEmpty());
    QCOMPARE(label.palette().color(QPalette::WindowText), QColor(Qt::blue));
    QVERIFY(label.font().underline());
    QCOMPARE(label.cursor().shape(), Qt::PointingHandCursor);
    // Still a label in everything else.
    label.setText(QStringLiteral("Homepage"));
    label.adjustSize();
    QCOMPARE(label.size(), label.sizeHint());
}

void TestURLLabel::clickOpensUrlUnchanged_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("by");
    const QString mail = QStringLiteral("mailto:") + QString::fromLatin1(contactEmailAddress);
    const QString homepage = QString::fromLatin1(homepageAddress);
    QTest::newRow("Email") << "Email" << mail << "click";
    QTest::newRow("homepage") << "URLLabel1" << homepage << "click";
    QTest::newRow("Email by Space") << "Email" << mail << "Space";
    QTest::newRow("homepage by Return") << "URLLabel1" << homepage << "Return";
    QTest::newRow("homepage by a screen reader") << "URLLabel1" << homepage << "screen reader";
}

void TestURLLabel::clickOpensUrlUnchanged()
{
    INFO_REQUIRE_DISPLAY();
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QFETCH(QString, by);
    TForm2 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto *label = form.findChild<TURLLabel *>(name);
    QVERIFY(label);

    click(label, by);
    QTRY_COMPARE_WITH_TIMEOUT(opened(), QStringList {expected}, 30000);
    QCOMPARE(m_clickedSignals, 0);
    // A right click belongs to the window, not to the link.
    QTest::mouseClick(label, Qt::RightButton, {}, label->rect().center());
    click(label, by);
    QTRY_COMPARE_WITH_TIMEOUT(opened(), QStringList({expected, expected}), 30000);
    QCOMPARE(m_clickedSignals, 0);
}

void TestURLLabel::emptyUrlOpensNothing()
{
    INFO_REQUIRE_DISPLAY();
    TURLLabel empty;
    empty.setText(QStringLiteral("nowhere"));
    TURLLabel after;
    after.setText(QStringLiteral("somewhere"));
    after.setURL(QStringLiteral("https://www.example.org/after"));
    empty.show();
    after.show();
    QVERIFY(QTest::qWaitForWindowExposed(&after));

    click(&empty);
    click(&after);
    // Had the empty one started the opener, it would have done so first.
    QTRY_COMPARE_WITH_TIMEOUT(opened(), QStringList {after.URL()}, 30000);
    QCOMPARE(m_clickedSignals, 0);
}

INFO_TEST_MAIN(TestURLLabel)
#include "tst_urlcomps.moc"
