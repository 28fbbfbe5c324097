// SPDX-License-Identifier: GPL-3.0-or-later
#include "accurateripfeed.h"
#include "application.h"
#include "applicationid.h"
#include "commandline.h"
#include "discaddress.h"
#include "drivethreads.h"
#include "errorreport.h"
#include "firstpaint.h"
#include "fontwarmup.h"
#include "localpath.h"
#include "lookupsettings.h"
#include "mprisservice.h"
#include "playerinstance.h"
#include "qpaplatform.h"
#include "quitsignals.h"
#include "titlefeed.h"
#include "unit1.h"
#include "unit2.h"

#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

int main(int argc, char **argv)
{
    // Asked over ssh or by a packager's tools: answered before anything looks for a display.
    if (const std::optional<int> answered = answerInformationOptions(argc, argv))
        return *answered;

    // The face relies on its place and pixel size: in a Wayland session it runs on XWayland.
    const bool x11OnWayland = preferX11OnWayland();
    Application app(argc, argv);
    if (x11OnWayland)
        qunsetenv("QT_QPA_PLATFORM"); // the programs the player starts choose their own
    // Beside the rest of the start: the window's first label then finds the fonts ready.
    const FontWarmUp fontWarmUp;
    Application::setApplicationName(QStringLiteral("spindeck"));
    Application::setDesktopFileName(QString::fromLatin1(ApplicationId));

    const QStringList arguments = Application::arguments().mid(1);
    if (arguments.size() > 1) {
        std::fputs("usage: spindeck [DRIVE-OR-IMAGE]\n", stderr);
        return 2;
    }
    // The application has taken its own options out of argv; the argument is a file name's bytes.
    const std::optional<QString> driveOrImage
        = discFromAddress(argc > 1 ? pathFromLocal(argv[1]) : QString());
    if (!driveOrImage) {
        std::fputs(
            "spindeck: give a drive, a disc image, or a cdda:// or file:// address\n", stderr);
        return 2;
    }
    // A name no file can have is refused before it goes anywhere (the disc watch, a hand-over).
    if (!reportErrors([&] { checkNameLength(*driveOrImage); }))
        return 2;

    // One player at a time: a running one takes the disc and comes to the front.
    MprisService mpris;
    switch (claimOrHandOver(mpris, *driveOrImage)) {
    case PlayerStart::HandedOver:
        return 0;
    case PlayerStart::Failed:
        return 1;
    case PlayerStart::RunHere:
        break;
    }

    std::unique_ptr<TForm1> form1;
    // When the device cannot be opened there is no player to run.
    if (!reportErrors([&] { form1 = std::make_unique<TForm1>(*driveOrImage); }))
        return 1;
    Form1 = form1.get();
    Application::setWindowIcon(Form1->windowIcon());
    // The player is the main window: closing it ends the program even with the info window open.
    QObject::connect(
        Form1, &TForm1::formClosed, &app, &QCoreApplication::quit, Qt::QueuedConnection);

    // The info window is made when it is first asked for: most runs never show it.
    std::unique_ptr<TForm2> form2;
    QObject::connect(Form1, &TForm1::infoWindowWanted, Form1, [&form2] {
        form2 = std::make_unique<TForm2>();
        Form2 = form2.get();
    });

    mpris.attach(Form1);
    const QuitSignals quitSignals([] { Form1->close(); }); // SIGTERM, SIGINT, SIGHUP: as Close
    Form1->show();

    // What the first sight of the window does not need waits for it: the titles of discs without
    // CD-Text and each disc's AccurateRip entry, looked up by the disc's IDs in a program of its
    // own beside this one, so that the player neither links the network nor reads its answers
    // other than from the caches, bounded.
    std::unique_ptr<AccurateRipFeed> accurateRipFeed;
    std::unique_ptr<TitleFeed> titleFeed;
    FirstPaint::then(Form1, [&accurateRipFeed, &titleFeed] {
        const LookupSettings settings = readLookupSettings(defaultLookupSettingsPath());
        accurateRipFeed = std::make_unique<AccurateRipFeed>(Form1->MediaPlayer1, settings);
        AccurateRipFeed *accurateRip = accurateRipFeed.get();
        titleFeed = std::make_unique<TitleFeed>(Form1->MediaPlayer1,
            Application::applicationDirPath() + QStringLiteral("/spindeck-lookup"), settings,
            [accurateRip](const Toc &disc) { return accurateRip->wanted(disc); });
        QObject::connect(titleFeed.get(), &TitleFeed::cachesChanged, accurateRip,
            &AccurateRipFeed::cachesChanged);
    });
    const int status = Application::exec();

    // A player started from now on finds the names free and runs, while this one closes.
    mpris.stop();
    // Destroyed in reverse order of creation; the player stops the disc and closes the device.
    titleFeed.reset();
    accurateRipFeed.reset();
    Form2 = nullptr;
    form2.reset();
    Form1 = nullptr;
    form1.reset();
    // The device let go of a thread that a drive still holds inside a request (a failing read
    // can take seconds): the window, the names, the sound and the lookup are closed, and the
    // kernel ends the request with the process. Exit handlers and static destructors are not
    // run beside that thread: it may still log or reach a library's globals.
    if (driveThreadsLeft() > 0) {
        std::fflush(nullptr);
        std::quick_exit(status);
    }
    return status;
}
