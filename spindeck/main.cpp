#include "application.h"
#include "unit1.h"
#include "unit2.h"

#include <QStringList>

#include <cstdio>
#include <exception>
#include <memory>

int main(int argc, char **argv)
{
    Application app(argc, argv);
    Application::setApplicationName(QStringLiteral("spindeck"));

    const QStringList arguments = Application::arguments().mid(1);
    if (arguments.size() > 1) {
        std::fputs("usage: spindeck [DRIVE-OR-IMAGE]\n", stderr);
        return 2;
    }

    std::unique_ptr<TForm1> form1;
    try {
        form1 = std::make_unique<TForm1>(arguments.value(0));
    } catch (const std::exception &error) {
        // The device could not be opened: there is no player to run.
        Application::handleException(error);
        return 1;
    }
    Form1 = form1.get();
    Application::setWindowIcon(Form1->windowIcon());
    // The player is the main window: closing it ends the program even with the info window open.
    QObject::connect(
        Form1, &TForm1::formClosed, &app, &QCoreApplication::quit, Qt::QueuedConnection);

    auto form2 = std::make_unique<TForm2>();
    Form2 = form2.get();

    Form1->show();
    const int status = Application::exec();

    // Destroyed in reverse order of creation; the player stops the disc and closes the device.
    Form2 = nullptr;
    form2.reset();
    Form1 = nullptr;
    form1.reset();
    return status;
}
