// spindeck-lookup: looks up one disc's titles and prints them, so that the player itself never
// talks to the network nor reads what comes from it. The player starts it for a disc without
// CD-Text that its cache does not know, or for what else is wanted of a disc (below); the
// answer's memory goes when it ends.
//
//   spindeck-lookup [--only=accuraterip] LEADOUT NUMBER:START[:data]...
//
// Prints the disc's entry (titlesentry.h) on one line and exits 0 when the server answered,
// titles or not; before that, it fetches the release's front cover into the cover cache when the
// cache has none and no recent word that there is none (the player shows it from there); exits 1
// when the lookup failed (logged on stderr), 2 on wrong arguments, 3 when the settings turn the
// lookup off (nothing is sent). Beside the titles, it fetches the disc's AccurateRip entry into
// the AccurateRip cache when the cache has neither the entry nor a recent word that there is none
// (the player reads it from there once the program has ended); that fetch changes neither the
// exit status nor what is printed, and the program ends when both are done.
//
// With --only=accuraterip, the player wants the AccurateRip entry alone (the disc has titles of
// its own, or kept ones with their cover): MusicBrainz is not asked, nothing is printed, and the
// program exits 0 once the entry is fetched or not.

#include "accurateripcache.h"
#include "accurateripfetch.h"
#include "contact.h"
#include "covercache.h"
#include "coverfetch.h"
#include "lookupsettings.h"
#include "musicbrainzdiscid.h"
#include "titlelookup.h"
#include "titlesentry.h"
#include "tocarguments.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace {
enum ExitStatus { Answered = 0, Failed = 1, Usage = 2, TurnedOff = 3 };

bool printEntry(const QString &discId, const DiscTitles &titles)
{
    const QByteArray line = titlesEntry(discId, titles) + '\n';
    return std::fwrite(line.constData(), 1, size_t(line.size()), stdout) == size_t(line.size())
        && std::fflush(stdout) == 0;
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
    QString foundDiscId;
    DiscTitles found;
    // The parts still running: the titles (with their cover), and the AccurateRip entry.
    int running = 0;
    const auto partDone = [&running] {
        if (--running == 0)
            QCoreApplication::quit();
    };
    const auto answered = [&](const QString &discId, const DiscTitles &titles) {
        status = printEntry(discId, titles) ? Answered : Failed;
        partDone();
    };
    QObject::connect(&cover, &CoverFetch::finished, &app, [&] { answered(foundDiscId, found); });
    QObject::connect(&lookup, &TitleLookup::titlesFound, &app,
        [&](const QString &discId, const DiscTitles &titles) {
            foundDiscId = discId;
            found = titles;
            if (settings.coverArt.isValid() && covers.wanted(titles.release)) {
                // Another server, but the same patience: not sooner after the titles' request
                // than the titles' server would allow.
                cover.fetch(
                    titles.release, lookup.hasSent() ? LookupTiming().requestIntervalMs : 0);
                return;
            }
            answered(discId, titles);
        });
    QObject::connect(&lookup, &TitleLookup::notFound, &app,
        [&answered](const QString &discId) { answered(discId, {}); });
    QObject::connect(&lookup, &TitleLookup::gaveUp, &app, partDone);
    QObject::connect(&accurateRip, &AccurateRipFetch::finished, &app, partDone);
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
