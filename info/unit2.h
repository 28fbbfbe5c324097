#pragma once

#include <QWidget>

/// The info window: the program's name, version and contact links.
class TForm2 : public QWidget
{
    Q_OBJECT

public:
    explicit TForm2(QWidget *parent = nullptr);
};

extern TForm2 *Form2;
