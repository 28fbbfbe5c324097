// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the seed inputs of the answer reader's fuzz target into the folder it is given: the
// answers the tests' stand-in for MusicBrainz gives (tests/support/musicbrainzanswer), each after
// the bytes that pick its disc (fuzztoc.h), and a few answers that hold no usable release.
#include "fuzzseed.h"
#include "musicbrainzanswer.h"

#include <QByteArray>
#include <QDir>
#include <QString>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: discidseeds FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral(".")))
        return 1;
    struct Disc
    {
        const char *name;
        QByteArray pick;
    };
    const Disc discs[] = {
        {"four-audio", pickOf(3, 0, 179)},
        {"one-track", pickOf(0, 0, 59)},
        {"data-first", pickOf(4, 1, 239)},
        {"data-last", pickOf(11, 2, 199)},
    };
    bool written = true;
    for (const Disc &disc : discs) {
        const Toc toc = fuzzToc(reinterpret_cast<const std::uint8_t *>(disc.pick.constData()),
            std::size_t(disc.pick.size()));
        const QByteArray answer = musicBrainzAnswer(toc, QStringLiteral("Morning Tones"),
            QStringLiteral("The Sine Waves"), QStringLiteral("Tone %1"));
        written = writeSeed(folder, QString::fromLatin1(disc.name), disc.pick, answer) && written;
    }
    written = writeSeed(folder, QStringLiteral("no-release"), pickOf(3, 0, 179),
                  R"({"id":"x","releases":[]})")
        && written;
    written = writeSeed(folder, QStringLiteral("wrong-types"), pickOf(3, 0, 179),
                  R"({"releases":[{"title":7,"media":{"discs":null},"artist-credit":"x"}]})")
        && written;
    return written ? 0 : 1;
}
