// SPDX-License-Identifier: GPL-3.0-or-later
#include "application.h"

#include "errorreport.h"

#include <QFont>

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
    // The windows ask for the classic dialog font; draw it with a font every desktop has.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
        {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    bool handled = false;
    reportErrors([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
