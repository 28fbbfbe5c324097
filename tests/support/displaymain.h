// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "application.h"
#include "testservices.h"

#include <QApplication>
#include <QTest>

#include <cstdio>

/// Like QTEST_MAIN, but with the program's own Application (its font fallbacks). A test asked to
/// run on the X display (QT_QPA_PLATFORM=xcb) where there is none ends at once, as the other
/// tests that lack a service do: skipped (exit code 77), or failed where the services are
/// required. Without this Qt would abort the whole program.
#define INFO_TEST_MAIN(TestObject)                                                                 \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        if (qgetenv("QT_QPA_PLATFORM") == "xcb" && !testDisplayAvailable()) {                      \
            std::fprintf(stderr, "%s\n",                                                           \
                missingTestServiceMessage(QStringLiteral("an X server (DISPLAY)")).constData());   \
            return testServicesRequired() ? 1 : 77;                                                \
        }                                                                                          \
        Application app(argc, argv);                                                               \
        TestObject test;                                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }

/// Ends the calling test unless it runs on a real X display (see REQUIRE_TEST_SERVICE).
#define INFO_REQUIRE_DISPLAY()                                                                     \
    REQUIRE_TEST_SERVICE(QGuiApplication::platformName() == QLatin1String("xcb"),                  \
        QStringLiteral("an X server (DISPLAY)"))
