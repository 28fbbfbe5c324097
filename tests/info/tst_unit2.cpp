// SPDX-License-Identifier: GPL-3.0-or-later
// The info window: its properties and components as the form describes them, and closing.

#include "contact.h"
#include "contrast.h"
#include "displaymain.h"
#include "timage.h"
#include "unit2.h"
#include "urlcomps.h"

#include <QAccessible>
#include <QDir>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

class TestForm2 : public QObject
{
    Q_OBJECT

private slots:
    void windowProperties();
    void components_data();
    void components();
    void drawsBackgroundUnderCloseKey();
    void closingHidesAndShowsAgainInPlace_data();
    void closingHidesAndShowsAgainInPlace();
    void textsReadOnAnyPalette_data();
    void textsReadOnAnyPalette();
    void screenReaderSeesAWindowToClose();
    void keyboardReachesTheCloseKeyAndTheLinks();
};

void TestForm2::windowProperties()
{
    TForm2 form;
    QCOMPARE(form.windowTitle(), QStringLiteral("Info"));
    QVERIFY(!form.isVisible());
    QCOMPARE(form.pos(), QPoint(186, 130));
    // The background picture fills the client area exactly, and the user cannot resize it.
    QCOMPARE(form.size(), QSize(422, 313));
    QCOMPARE(form.minimumSize(), QSize(422, 313));
    QCOMPARE(form.maximumSize(), QSize(422, 313));

    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    // Closing the player ends the program even while this window is open.
    QVERIFY(!form.testAttribute(Qt::WA_QuitOnClose));

    QCOMPARE(
        form.palette().color(QPalette::Window), QApplication::palette().color(QPalette::Button));
    QCOMPARE(form.font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(form.font().pointSize(), 8);
}

void TestForm2::components_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QPoint>("place");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("url");

    const QString email = QString::fromLatin1(contactEmailAddress);
    QTest::newRow("Label1") << "Label1" << QPoint(38, 67) << "Velmora CD-Player ver. 1.46b"
                            << "";
    QTest::newRow("Label2") << "Label2" << QPoint(36, 113) << "To contact me:"
                            << "";
    QTest::newRow("Email") << "Email" << QPoint(36, 132) << "Email: " + email << "mailto:" + email;
    QTest::newRow("URLLabel1") << "URLLabel1" << QPoint(36, 150) << "Homepage: Orvane"
                               << QString::fromLatin1(homepageAddress);
}

void TestForm2::components()
{
    QFETCH(QString, name);
    QFETCH(QPoint, place);
    QFETCH(QString, text);
    QFETCH(QString, url);
    TForm2 form;
    auto *label = form.findChild<QLabel *>(name);
    QVERIFY(label);
    QCOMPARE(label->pos(), place);
    QCOMPARE(label->text(), text);
    // Sized to the text, whatever font stands in for the classic one.
    QCOMPARE(label->size(), label->sizeHint());
    QVERIFY(!label->autoFillBackground());

    if (auto *link = qobject_cast<TURLLabel *>(label)) {
        QCOMPARE(link->URL(), url);
        QCOMPARE(link->palette().color(QPalette::WindowText), QColor(Qt::blue));
        QVERIFY(link->font().underline());
        QCOMPARE(link->font().pointSize(), 8);
    } else {
        QVERIFY(url.isEmpty());
    }
    if (name == QLatin1String("Label1")) {
        QVERIFY(label->font().bold());
        QCOMPARE(label->font().pointSize(), 10);
    }
}

void TestForm2::drawsBackgroundUnderCloseKey()
{
    TForm2 form;
    // Creation order is stacking order: the background first, the close key over it.
    QStringList order;
    for (QObject *child : form.children()) {
        if (child->isWidgetType())
            order << child->objectName();
    }
    QCOMPARE(order, QStringList({"Image1", "Label1", "Label2", "Image2", "Email", "URLLabel1"}));

    QCOMPARE(form.Image1->geometry(), QRect(0, 0, 422, 313));
    QCOMPARE(form.Image1->picture().size(), QSize(432, 317));
    QCOMPARE(form.Image2->geometry(), QRect(386, 9, 33, 22));
    QCOMPARE(form.Image2->picture().size(), QSize(32, 21));
    QVERIFY(!form.Image2->transparent());
    QVERIFY(form.Image2->toolTip().isEmpty());

    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QImage shot = form.grab().toImage();
    // Left beside the build's tests for whoever wants to look at it.
    shot.save(QDir::current().filePath(QStringLiteral("info-window.png")));

    const QImage background = form.Image1->picture();
    const QImage key = form.Image2->picture();
    QCOMPARE(shot.pixel(200, 280), background.pixel(200, 280));
    QCOMPARE(shot.pixel(420, 300), background.pixel(420, 300));
    // The key is drawn whole, its key-coloured corner included (it is not transparent).
    QCOMPARE(shot.pixel(386, 9 + 20), key.pixel(0, 20));
    QCOMPARE(shot.pixel(386 + 16, 9 + 10), key.pixel(16, 10));
}

void TestForm2::closingHidesAndShowsAgainInPlace_data()
{
    QTest::addColumn<QString>("by");
    QTest::newRow("Image2") << "Image2";
    QTest::newRow("close box") << "close box";
    QTest::newRow("Escape") << "Escape";
}

void TestForm2::closingHidesAndShowsAgainInPlace()
{
    QFETCH(QString, by);
    QPointer<TForm2> form = new TForm2;
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    form->move(250, 200);

    if (by == QLatin1String("Image2"))
        QTest::mouseClick(form->Image2, Qt::LeftButton, {}, QPoint(16, 10));
    else if (by == QLatin1String("Escape"))
        QTest::keyClick(form->URLLabel1, Qt::Key_Escape); // from whatever has the focus
    else
        QVERIFY(form->close()); // what the title bar's close box asks for
    QVERIFY(!form->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY2(form, "closing destroyed the window");

    form->show();
    QVERIFY(form->isVisible());
    QCOMPARE(form->pos(), QPoint(250, 200));
    delete form;
}

void TestForm2::textsReadOnAnyPalette_data()
{
    QTest::addColumn<QString>("name");
    // The links keep the blue of links, on the picture's light grey: 4:1.
    for (const char *name : {"Label1", "Label2"})
        QTest::newRow(name) << name;
}

void TestForm2::textsReadOnAnyPalette()
{
    QFETCH(QString, name);
    const QImage desktopShot = TForm2().grab().toImage();
    const QPalette desktop = QApplication::palette();
    const auto restore = qScopeGuard([&desktop] { QApplication::setPalette(desktop); });
    QApplication::setPalette(darkDesktopPalette());
    TForm2 form;
    auto *label = form.findChild<QLabel *>(name);
    QVERIFY(label);
    const QImage shot = form.grab().toImage();
    // The window is the same picture whatever the desktop's colours, links included.
    QCOMPARE(shot, desktopShot);
    label->hide();
    const double contrast = textContrast(shot, form.grab().toImage(), label->geometry());
    QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("contrast %1:1").arg(contrast)));
}

void TestForm2::screenReaderSeesAWindowToClose()
{
    TForm2 form;
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(&form);
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Info"));

    QAccessibleInterface *close = QAccessible::queryAccessibleInterface(form.Image2);
    QCOMPARE(close->role(), QAccessible::Button);
    QCOMPARE(close->text(QAccessible::Name), QStringLiteral("Close"));
    QVERIFY(close->state().focusable);
    QCOMPARE(close->actionInterface()->actionNames(),
        QStringList {QAccessibleActionInterface::pressAction()});

    const std::pair<QLabel *, QString> links[]
        = {{form.Email, QStringLiteral("Email: ") + QString::fromLatin1(contactEmailAddress)},
            {form.URLLabel1, QStringLiteral("Homepage: Orvane")}};
    for (const auto &[label, name] : links) {
        QAccessibleInterface *link = QAccessible::queryAccessibleInterface(label);
        QCOMPARE(link->role(), QAccessible::Link);
        QCOMPARE(link->text(QAccessible::Name), name);
        QVERIFY(link->state().focusable);
        QCOMPARE(link->actionInterface()->actionNames(),
            QStringList {QAccessibleActionInterface::pressAction()});
    }
    // The background is a picture, nothing to press or to stop at.
    QAccessibleInterface *background = QAccessible::queryAccessibleInterface(form.Image1);
    QCOMPARE(background->role(), QAccessible::Graphic);
    QVERIFY(!background->state().focusable);

    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    close->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_VERIFY(!form.isVisible());
}

void TestForm2::keyboardReachesTheCloseKeyAndTheLinks()
{
    TForm2 form;
    const QImage untouched = form.grab().toImage();
    form.show();
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // Tab goes round the close key and the two links, and nothing else.
    QList<QWidget *> visited;
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(&form, Qt::Key_Tab);
        visited << QApplication::focusWidget();
    }
    QCOMPARE(visited, QList<QWidget *>({form.Email, form.URLLabel1, form.Image2, form.Email}));
    // Focus shows nowhere: the window looks as it did.
    QCOMPARE(form.grab().toImage(), untouched);

    form.Image2->setFocus();
    QTest::keyClick(form.Image2, Qt::Key_Space);
    QVERIFY(!form.isVisible());
}

INFO_TEST_MAIN(TestForm2)
#include "tst_unit2.moc"
