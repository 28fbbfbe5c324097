// SPDX-License-Identifier: GPL-3.0-or-later
#include "errorreport.h"

#include "error.h"
#include "errorbox.h"

#include <QString>

// Passes on an Error's message as it is; any other exception's what() is decoded from the locale's
// encoding.
void reportError(const std::exception &error)
{
    if (const auto *own = dynamic_cast<const Error *>(&error))
        showErrorBox(own->message());
    else
        showErrorBox(QString::fromLocal8Bit(error.what()));
}
