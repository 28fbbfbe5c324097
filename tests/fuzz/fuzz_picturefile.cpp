// SPDX-License-Identifier: GPL-3.0-or-later
// One input: the whole contents of a skin file, decoded as the player decodes main.bmp.
#include "error.h"
#include "picturefile.h"

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <cstdlib>

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) { }

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Qt's reader warns about every broken file; at millions of inputs that hides the findings.
    qInstallMessageHandler(quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QImage image;
    try {
        image = decodeBitmap(bytes);
    } catch (const Error &) {
        return 0; // refused cleanly: the outcome the loader promises for bad files
    }
    // An accepted picture must be a real one, within the memory bound the loader promises.
    if (image.isNull() || image.sizeInBytes() > maxBitmapBytes)
        std::abort();
    // Reading every byte makes a picture that claims more than the reader allocated show up.
    const uchar *bits = image.constBits();
    unsigned sum = 0;
    for (qsizetype i = 0; i < image.sizeInBytes(); ++i)
        sum += bits[i];
    volatile unsigned sink = sum;
    (void)sink;
    return 0;
}
