// SPDX-License-Identifier: GPL-3.0-or-later
// One input: a few bytes that pick a disc (fuzztoc.h), then AccurateRip's answer for it, read as
// the lookup reads what the network sends.
#include "accurateripanswer.h"
#include "accurateripdiscid.h"
#include "fuzztoc.h"

#include <QByteArrayView>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const Toc toc = fuzzToc(data, size);
    const std::size_t skip = size < FuzzTocBytes ? size : FuzzTocBytes;
    const QByteArrayView answer(data + skip, qsizetype(size - skip));
    const AccurateRipDiscId disc = accurateRipDiscId(toc);
    QString error;
    const QList<AccurateRipResponse> responses = parseAccurateRipAnswer(answer, disc, &error);
    // An answer is read whole or not at all: no responses with an error, and without one every
    // byte read into responses of this disc's track count.
    if (!error.isEmpty()) {
        if (!responses.isEmpty())
            std::abort();
        return 0;
    }
    if (responses.isEmpty() || answer.size() > MaxAccurateRipAnswerSize)
        std::abort();
    qsizetype read = 0;
    for (const AccurateRipResponse &response : responses) {
        if (response.tracks.size() != disc.audioTracks)
            std::abort();
        read += 13 + 9 * response.tracks.size();
    }
    if (read != answer.size())
        std::abort();
    for (int slot = 0; slot < disc.audioTracks; ++slot) {
        if (accurateRipEntries(responses, slot).size() != responses.size())
            std::abort();
    }
    return 0;
}
