// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui_unit2.h"

#include <QWidget>

class QKeyEvent;

/// The info window: the program's name and version, and links to write to the author or visit
/// the homepage. Its components come from the form description unit2.ui (one field each, through
/// Ui::TForm2); the contact addresses come from contact.h.
///
/// Created hidden; shown modeless by the player. Closing it (Image2, Escape or the close box) only
/// hides it, at its place, to be shown again there. It never keeps the program running on its own.
class TForm2 : public QWidget, public Ui::TForm2
{
    Q_OBJECT

public:
    explicit TForm2(QWidget *parent = nullptr);

public slots:
    void Image2Click();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

extern TForm2 *Form2;
