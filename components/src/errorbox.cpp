#include "errorbox.h"

#include <QApplication>
#include <QMessageBox>

QString errorBoxText(const QString &message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

QString errorBoxCaption()
{
    return QCoreApplication::applicationName();
}

void showErrorBox(const QString &message)
{
    QMessageBox box(QMessageBox::Critical, errorBoxCaption(), errorBoxText(message),
        QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}
