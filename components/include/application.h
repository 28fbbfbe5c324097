#pragma once

#include <QApplication>

#include <exception>

/// The application: runs the event loop and reports every error an event handler throws in the
/// standard error box. The failing handler ends at the failing step; the program goes on.
class Application : public QApplication
{
    Q_OBJECT

public:
    Application(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    /// Reports `error` in the standard error box (Error's own text; other exceptions' what()).
    static void handleException(const std::exception &error);
};
