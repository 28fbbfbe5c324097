// SPDX-License-Identifier: GPL-3.0-or-later
// spindeck-lookup: looks up one disc's titles and prints them, so that the player itself never
// talks to the network nor reads what comes from it. The player starts it for a disc without
// CD-Text that its cache does not know, or for what else is wanted of a disc (below); the
// answer's memory goes when it ends.
//
//   spindeck-lookup [--only=accuraterip] LEADOUT NUMBER:START[:data]...
//
// Says what it has on its output as soon as it has it, a line each (lookupnews.h): the disc's
// entry (titlesentry.h) first, the moment the server (or the cache) has answered, titles or not;
// then, beside the titles, the release's front cover, fetched into the cover cache when the cache
// has none and no recent word that there is none, with a line once it is kept (the player shows
// it from there); and the disc's AccurateRip entry, fetched into the AccurateRip cache when the
// cache has neither the entry nor a recent word that there is none, with a line once it (or the
// word) is kept. Each has a deadline of its own: a cover or AccurateRip server that hangs holds up
// nothing else. Exits once all are done: 0 when the server answered the titles, 1 when their
// lookup failed (logged on stderr), 2 on wrong arguments, 3 when the settings turn the lookup off
// (nothing is sent), 4 past its CPU time limit.
//
// With --only=accuraterip, the player wants the AccurateRip entry alone (the disc has titles of
// its own, or kept ones with their cover): MusicBrainz is not asked, no titles are printed, and
// the program exits 0 once the entry is fetched or not.

#include "accurateripcache.h"
#include "accurateripfetch.h"
#include "contact.h"
#include "covercache.h"
#include "coverfetch.h"
#include "lookupnews.h"
#include "lookupsettings.h"
#include "musicbrainzdiscid.h"
#include "titlelookup.h"
#include "titlesentry.h"
#include "tocarguments.h"

#include <QCoreApplication>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace {
enum ExitStatus { Answered = 0, Failed = 1, Usage = 2, TurnedOff = 3, OutOfTime = 4 };

// CPU seconds the whole run may take: what it does (a few requests, a cover's decode) takes a
// fraction of one. Whatever a server sends, past this the kernel ends the program.
constexpr rlim_t CpuSeconds = 10;

// One line, at once: the player takes each as it comes.
bool say(const QByteArray &line)
{
    const QByteArray text = line + '\n';
    return std::fwrite(text.constData(), 1, size_t(text.size()), stdout) == size_t(text.size())
        && std::fflush(stdout) == 0;
}

void outOfTime(int)
{
    constexpr char Line[] = "spindeck-lookup: out of CPU time; stopped\n";
    // Only what is safe in a signal handler: the line, and the end.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, Line, sizeof Line - 1);
    ::_exit(OutOfTime);
}

// The soft limit sends SIGXCPU, which ends the program with its own status; the hard one, a
// second later, SIGKILL, should that not work. A cover whose decode is cut off so leaves its
// "no cover" mark behind (CoverFetch), and the next start asks nothing.
void limitCpuTime()
{
    std::signal(SIGXCPU, outOfTime);
    const rlimit limit {CpuSeconds, CpuSeconds + 1};
    ::setrlimit(RLIMIT_CPU, &limit);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("spindeck-lookup"));
    const std::optional<LookupRequest> request
        = lookupFromArguments(QCoreApplication::arguments().mid(1));
    if (!request || musicBrainzDiscId(request->toc).isEmpty()) {
        std::fprintf(stderr, "usage: %s [--only=accuraterip] LEADOUT NUMBER:START[:data]...\n",
            qPrintable(QCoreApplication::applicationName()));
        return Usage;
    }
    limitCpuTime();
    const Toc &toc = request->toc;
    const bool titlesWanted = request->wanted == LookupWanted::Everything;
    const LookupSettings settings = readLookupSettings(defaultLookupSettingsPath());
    if (!settings.enabled)
        return TurnedOff;

    const QString version = QStringLiteral(SPINDECK_VERSION);
    const QString contact = QString::fromLatin1(contactEmailAddress);
    TitleLookup lookup(version, contact, settings);
    const CoverCache covers;
    CoverFetch cover(userAgent(version, contact), settings.coverArt, covers);
    const AccurateRipCache accurateRipCache;
    AccurateRipFetch accurateRip(
        userAgent(version, contact), settings.accurateRip, accurateRipCache);
    // Without the titles there is nothing that can fail: the AccurateRip fetch leaves it alone.
    int status = titlesWanted ? Failed : Answered;
    // The parts still running: the titles (with their cover), and the AccurateRip entry.
    int running = 0;
    const auto partDone = [&running] {
        if (--running == 0)
            QCoreApplication::quit();
    };
    const auto answered = [&status](const QString &discId, const DiscTitles &titles) {
        status = say(titlesEntry(discId, titles)) ? Answered : Failed;
    };
    QObject::connect(&cover, &CoverFetch::finished, &app, [&partDone](const QString &file) {
        if (!file.isEmpty())
            say(keptLine(LookupKept::Cover));
        partDone();
    });
    QObject::connect(&lookup, &TitleLookup::titlesFound, &app,
        [&](const QString &discId, const DiscTitles &titles) {
            answered(discId, titles);
            if (settings.coverArt.isValid() && covers.wanted(titles.release)) {
                // Another server, but the same patience: not sooner after the titles' request
                // than the titles' server would allow.
                cover.fetch(
                    titles.release, lookup.hasSent() ? LookupTiming().requestIntervalMs : 0);
                return;
            }
            partDone();
        });
    QObject::connect(&lookup, &TitleLookup::notFound, &app, [&](const QString &discId) {
        answered(discId, {});
        partDone();
    });
    QObject::connect(&lookup, &TitleLookup::gaveUp, &app, partDone);
    QObject::connect(&accurateRip, &AccurateRipFetch::finished, &app, [&partDone](bool kept) {
        if (kept)
            say(keptLine(LookupKept::AccurateRip));
        partDone();
    });
    const AccurateRipDiscId accurateRipDisc = accurateRipDiscId(toc);
    if (settings.accurateRip.isValid() && accurateRipCache.wanted(accurateRipDisc)) {
        ++running;
        QTimer::singleShot(0, &accurateRip,
            [&accurateRip, accurateRipDisc] { accurateRip.fetch(accurateRipDisc); });
    }
    if (titlesWanted) {
        ++running;
        QTimer::singleShot(0, &lookup, [&lookup, &toc] { lookup.lookUp(toc); });
    }
    if (running > 0)
        QCoreApplication::exec();
    return status;
}
