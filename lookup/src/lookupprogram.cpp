// spindeck-lookup: looks up one disc's titles and prints them, so that the player itself never
// talks to the network nor reads what comes from it. The player starts it for a disc without
// CD-Text that its cache does not know; the answer's memory goes when it ends.
//
//   spindeck-lookup LEADOUT NUMBER:START[:data]...
//
// Prints the disc's entry (titlesentry.h) on one line and exits 0 when the server answered,
// titles or not; exits 1 when the lookup failed (logged on stderr), 2 on wrong arguments, 3 when
// the settings turn the lookup off (nothing is sent).

#include "contact.h"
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
    const std::optional<Toc> toc = tocFromArguments(QCoreApplication::arguments().mid(1));
    if (!toc || musicBrainzDiscId(*toc).isEmpty()) {
        std::fputs("usage: spindeck-lookup LEADOUT NUMBER:START[:data]...\n", stderr);
        return Usage;
    }
    const LookupSettings settings = readLookupSettings(defaultLookupSettingsPath());
    if (!settings.enabled)
        return TurnedOff;

    TitleLookup lookup(
        QStringLiteral(SPINDECK_VERSION), QString::fromLatin1(contactEmailAddress), settings);
    int status = Failed;
    QObject::connect(&lookup, &TitleLookup::titlesFound, &app,
        [&status](const QString &discId, const DiscTitles &titles) {
            status = printEntry(discId, titles) ? Answered : Failed;
            QCoreApplication::quit();
        });
    QObject::connect(&lookup, &TitleLookup::notFound, &app, [&status](const QString &discId) {
        status = printEntry(discId, {}) ? Answered : Failed;
        QCoreApplication::quit();
    });
    QObject::connect(&lookup, &TitleLookup::gaveUp, &app, [] { QCoreApplication::quit(); });
    QTimer::singleShot(0, &lookup, [&lookup, &toc] { lookup.lookUp(*toc); });
    QCoreApplication::exec();
    return status;
}
