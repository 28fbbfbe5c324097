#include "application.h"

#include "error.h"
#include "errorbox.h"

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
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        handleException(error);
    }
    return false;
}

void Application::handleException(const std::exception &error)
{
    if (const auto *own = dynamic_cast<const Error *>(&error))
        showErrorBox(own->message());
    else
        showErrorBox(QString::fromLocal8Bit(error.what()));
}
