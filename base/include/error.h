// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

/// The one kind of failure the program raises. A handler that fails throws it and ends at the
/// failing step; the application's event loop catches it and shows the standard error box.
class Error : public std::exception
{
public:
    explicit Error(QString message);

    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

/// Raised by the CD audio device when it cannot be opened, or when it is used while closed.
class DeviceError : public Error
{
public:
    using Error::Error;
};
