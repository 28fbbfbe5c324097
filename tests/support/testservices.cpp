// SPDX-License-Identifier: GPL-3.0-or-later
#include "testservices.h"

bool testServicesRequired()
{
    return qEnvironmentVariableIsSet("CI")
        || qEnvironmentVariableIntValue("SPINDECK_REQUIRE_SERVICES") != 0;
}

bool testDisplayAvailable()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY");
}

QByteArray missingTestServiceMessage(const QString &what)
{
    const QByteArray text = QByteArray(MissingServiceMarker) + ' ' + what.toUtf8();
    if (testServicesRequired())
        return text + " (tools/services.sh started the services, or CI is set: it must be here)";
    return text + " (source tools/services.sh && services_start provides it)";
}
