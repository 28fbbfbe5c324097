// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>

/// The application: runs the event loop, and reports in the standard error box any error that an
/// event handler lets escape. Handlers are meant to be bound through reportingErrors()
/// (errorreport.h), which reports their errors before they reach the toolkit; this catch is the
/// last resort for one that was not. The failing handler ends at the failing step; the program
/// goes on.
class Application : public QApplication
{
    Q_OBJECT

public:
    Application(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};
