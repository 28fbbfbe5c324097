#pragma once

#include "application.h"

#include <QApplication>
#include <QtTest>

/// Like QTEST_MAIN, but with the program's own Application (its font fallbacks), and a test asked
/// to run on the X display (QT_QPA_PLATFORM=xcb) runs offscreen when there is no display, so that
/// its display-only checks can skip instead of the whole program aborting. tools/test.sh always
/// provides a display.
#define INFO_TEST_MAIN(TestObject)                                                                 \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        if (qgetenv("QT_QPA_PLATFORM") == "xcb" && qEnvironmentVariableIsEmpty("DISPLAY"))         \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                               \
        Application app(argc, argv);                                                               \
        TestObject test;                                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }

/// True on a real X display; elsewhere skips the calling test with the reason.
#define INFO_REQUIRE_DISPLAY()                                                                     \
    do {                                                                                           \
        if (QGuiApplication::platformName() != QLatin1String("xcb"))                               \
            QSKIP("needs an X display (DISPLAY), which tools/test.sh provides");                   \
    } while (false)
