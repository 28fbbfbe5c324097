// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QTest>

// Whether a test can run here. A test that needs an outside service (the X server, the session
// bus, the sound server's sink) and does not find it fails where the services must be up
// (tools/services.sh started them, or CI is set) and is skipped elsewhere. A skip is reported to
// ctest as "skipped", never as "passed": tests/CMakeLists.txt gives every test a
// SKIP_REGULAR_EXPRESSION that matches the message below in a run that failed nothing else.

/// Printed in every skip for a missing service; tests/CMakeLists.txt looks for it.
inline constexpr char MissingServiceMarker[] = "needs a test service:";

/// Whether this run insists on every service: tools/services.sh sets SPINDECK_REQUIRE_SERVICES
/// once it started them, and CI machines set CI.
bool testServicesRequired();

/// An X server named in DISPLAY.
bool testDisplayAvailable();

/// The message a test that lacks `what` fails or skips with.
QByteArray missingTestServiceMessage(const QString &what);

/// Ends the current test function unless `available`: fails when the services are required,
/// skips (seen by ctest) elsewhere. In initTestCase it ends the whole test program.
#define REQUIRE_TEST_SERVICE(available, what)                                                      \
    do {                                                                                           \
        if (!(available)) {                                                                        \
            const QByteArray missingServiceMessage_ = missingTestServiceMessage(what);             \
            if (testServicesRequired())                                                            \
                QFAIL(missingServiceMessage_.constData());                                         \
            QSKIP(missingServiceMessage_.constData());                                             \
        }                                                                                          \
    } while (false)
