// SPDX-License-Identifier: GPL-3.0-or-later
#include "unit2.h"

#include "contact.h"
#include "windowaccessible.h"

#include <QKeyEvent>
#include <QPalette>

TForm2 *Form2 = nullptr;

TForm2::TForm2(QWidget *parent)
    : QWidget(parent)
{
    setupUi(this);
    // Close box only: a fixed-size information window has nothing to minimise or maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // A top-level's form geometry gives its size only; the window opens at its own place.
    move(186, 130);
    setAttribute(Qt::WA_QuitOnClose, false);
    describeAsFrame(staticMetaObject);

    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);

    const QString email = QString::fromLatin1(contactEmailAddress);
    Email->setText(QStringLiteral("Email: ") + email);
    Email->setURL(QStringLiteral("mailto:") + email);
    URLLabel1->setURL(QString::fromLatin1(homepageAddress));

    // Labels take the size of their text.
    for (QLabel *label :
        {Label1, Label2, static_cast<QLabel *>(Email), static_cast<QLabel *>(URLLabel1)})
        label->adjustSize();
}

void TForm2::Image2Click()
{
    close();
}

void TForm2::keyPressEvent(QKeyEvent *event)
{
    // Escape closes it, as it closes a dialog: through the close key's own handler.
    if (event->key() == Qt::Key_Escape && !(event->modifiers() & ~Qt::KeypadModifier)) {
        event->accept();
        Image2Click();
        return;
    }
    QWidget::keyPressEvent(event);
}
