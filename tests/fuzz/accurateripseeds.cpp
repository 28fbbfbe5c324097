// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the seed inputs of the AccurateRip answer reader's fuzz target into the folder it is
// given: entries as the tests' stand-in server gives them (tests/support/dbaranswer), each after
// the bytes that pick its disc (fuzztoc.h), and one entry for another disc.
#include "accurateripdiscid.h"
#include "dbaranswer.h"
#include "fuzzseed.h"

#include <QByteArray>
#include <QDir>
#include <QString>

#include <cstdio>

namespace {

AccurateRipResponse responseOf(int tracks, int confidence, quint32 seed)
{
    AccurateRipResponse response;
    for (int i = 0; i < tracks; ++i)
        response.tracks.append({confidence, seed * 2654435761U + quint32(i), seed + quint32(i)});
    return response;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: accurateripseeds FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral(".")))
        return 1;
    struct Disc
    {
        const char *name;
        QByteArray pick;
        int responses;
    };
    const Disc discs[] = {
        {"four-audio", pickOf(3, 0, 179), 2},
        {"one-track", pickOf(0, 0, 59), 1},
        {"data-first", pickOf(4, 1, 239), 3},
        {"data-last", pickOf(11, 2, 199), 2},
    };
    bool written = true;
    for (const Disc &disc : discs) {
        const Toc toc = fuzzToc(reinterpret_cast<const std::uint8_t *>(disc.pick.constData()),
            std::size_t(disc.pick.size()));
        const AccurateRipDiscId id = accurateRipDiscId(toc);
        QList<AccurateRipResponse> responses;
        for (int i = 0; i < disc.responses; ++i)
            responses.append(responseOf(id.audioTracks, 1 + 5 * i, quint32(i + 1)));
        written = writeSeed(
                      folder, QString::fromLatin1(disc.name), disc.pick, dbarAnswer(id, responses))
            && written;
    }
    AccurateRipDiscId other = accurateRipDiscId(
        fuzzToc(reinterpret_cast<const std::uint8_t *>(pickOf(3, 0, 179).constData()), 3));
    other.id1 += 1;
    written = writeSeed(folder, QStringLiteral("another-disc"), pickOf(3, 0, 179),
                  dbarAnswer(other, {responseOf(other.audioTracks, 2, 7)}))
        && written;
    return written ? 0 : 1;
}
