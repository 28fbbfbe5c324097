// SPDX-License-Identifier: GPL-3.0-or-later
#include "jpegpicture.h"

#include <array>
#include <csetjmp>
#include <cstdio> // before jpeglib.h, which needs FILE
#include <ctime>

#include <jerror.h>
#include <jpeglib.h>

// libjpeg reports errors through a callback that must not return: it jumps back to decode()
// with longjmp. Nothing between the two has a destructor to skip: decode() keeps what it makes
// in the Decoder it was given, and the callbacks hold only plain data.

namespace {
constexpr std::array<unsigned, 4> Scales {8, 4, 2, 1};
constexpr qint64 BlockBytes = qint64(sizeof(JBLOCK));

struct Failure
{
    jpeg_error_mgr manager; // first: libjpeg hands back a pointer to it
    std::jmp_buf jump;
    std::array<char, JMSG_LENGTH_MAX> message;
};

struct Progress
{
    jpeg_progress_mgr manager; // first: libjpeg hands back a pointer to it
    int maxScans;
    qint64 cpuLimitNs; ///< the thread's CPU time at which the decode stops
};

struct Decoder
{
    Decoder() = default;
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;
    ~Decoder()
    {
        if (created)
            jpeg_destroy_decompress(&info);
    }

    jpeg_decompress_struct info {};
    Failure failure {};
    Progress progress {};
    bool created = false;
    QImage image;
    QByteArray row; ///< a CMYK row as decoded, before it is made RGB
};

qint64 threadCpuNs()
{
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

[[noreturn]] void stop(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<Failure *>(info->err)->jump, 1);
}

[[noreturn]] void stopWith(j_common_ptr info, const char *why)
{
    Failure *failure = reinterpret_cast<Failure *>(info->err);
    qstrncpy(failure->message.data(), why, failure->message.size());
    stop(info);
}

[[noreturn]] void onError(j_common_ptr info)
{
    info->err->format_message(info, reinterpret_cast<Failure *>(info->err)->message.data());
    stop(info);
}

void onMessage(j_common_ptr info, int level)
{
    // Level -1 is a warning that the data is corrupt; the decoder would go on, making up what
    // is missing. Data that ends before its end marker is a picture cut short: grey below the
    // cut, never a cover. Other warnings (bytes between markers...) leave whole pictures.
    if (level == -1 && info->err->msg_code == JWRN_JPEG_EOF)
        stopWith(info, "the picture is cut short: its data ends before its end marker");
}

void onProgress(j_common_ptr info)
{
    const auto *progress = reinterpret_cast<const Progress *>(info->progress);
    const auto *decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->input_scan_number > progress->maxScans) {
        std::array<char, JMSG_LENGTH_MAX> why {};
        std::snprintf(why.data(), why.size(), "more than %d scans", progress->maxScans);
        stopWith(info, why.data());
    }
    if (threadCpuNs() > progress->cpuLimitNs)
        stopWith(info, "over its CPU time");
}

// What the decoder holds for a picture of several scans: every component's coefficients.
qint64 coefficientBytes(const jpeg_decompress_struct &info)
{
    qint64 bytes = 0;
    for (int i = 0; i < info.num_components; ++i) {
        const jpeg_component_info &component = info.comp_info[i];
        // Rounded up to whole units of the component's sampling, as libjpeg allocates them.
        const qint64 width = qint64(component.width_in_blocks) + component.h_samp_factor;
        const qint64 height = qint64(component.height_in_blocks) + component.v_samp_factor;
        bytes += width * height * BlockBytes;
    }
    return bytes;
}

unsigned scaleFor(const jpeg_decompress_struct &info, const QSize &fit)
{
    const QSize size(int(info.image_width), int(info.image_height));
    const QSize wanted = size.boundedTo(fit) == size
        ? size
        : size.scaled(fit, Qt::KeepAspectRatio).expandedTo({1, 1});
    for (const unsigned denominator : Scales) {
        const auto scaled
            = [denominator](int side) { return (qint64(side) + denominator - 1) / denominator; };
        if (scaled(size.width()) >= wanted.width() && scaled(size.height()) >= wanted.height())
            return denominator;
    }
    return 1;
}

// Adobe's CMYK is stored inverted: 255 is no ink.
void cmykToRgb(const JSAMPLE *cmyk, uchar *rgb, JDIMENSION width, bool inverted)
{
    for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
        const int k = inverted ? cmyk[3] : 255 - cmyk[3];
        for (int c = 0; c < 3; ++c)
            rgb[c] = uchar((inverted ? cmyk[c] : 255 - cmyk[c]) * k / 255);
    }
}

bool readHeader(Decoder &d, const QByteArray &jpeg, const JpegLimits &limits)
{
    d.info.err = jpeg_std_error(&d.failure.manager);
    d.failure.manager.error_exit = onError;
    d.failure.manager.emit_message = onMessage;
    jpeg_create_decompress(&d.info);
    d.created = true;
    // A second bound, in the decoder itself: past it, it would need a file to spill into, and
    // has none.
    d.info.mem->max_memory_to_use = long(limits.maxMemoryBytes);
    d.progress.manager.progress_monitor = onProgress;
    d.progress.maxScans = limits.maxScans;
    d.progress.cpuLimitNs = threadCpuNs() + qint64(limits.maxCpuMs) * 1000000;
    d.info.progress = &d.progress.manager;
    jpeg_mem_src(&d.info, reinterpret_cast<const unsigned char *>(jpeg.constData()),
        static_cast<unsigned long>(jpeg.size()));
    return jpeg_read_header(&d.info, TRUE) == JPEG_HEADER_OK;
}

void judge(Decoder &d, const JpegLimits &limits)
{
    j_common_ptr info = reinterpret_cast<j_common_ptr>(&d.info);
    if (qint64(d.info.image_width) * d.info.image_height > limits.maxPixels)
        stopWith(info, "too many pixels");
    if (jpeg_has_multiple_scans(&d.info) && coefficientBytes(d.info) > limits.maxMemoryBytes)
        stopWith(info, "too much memory to decode");
    switch (d.info.jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB:
        d.info.out_color_space = JCS_RGB;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        d.info.out_color_space = JCS_CMYK;
        break;
    default:
        stopWith(info, "colours in an unknown space");
    }
}

// Everything libjpeg does for one picture; false, with why in the failure's message, when it
// stopped on the way.
bool decode(Decoder &d, const QByteArray &jpeg, const QSize &fit, const JpegLimits &limits)
{
    if (setjmp(d.failure.jump) != 0)
        return false;
    if (!readHeader(d, jpeg, limits))
        stopWith(reinterpret_cast<j_common_ptr>(&d.info), "no picture");
    judge(d, limits);
    d.info.scale_num = 1;
    d.info.scale_denom = scaleFor(d.info, fit);
    jpeg_start_decompress(&d.info);
    d.image = QImage(int(d.info.output_width), int(d.info.output_height), QImage::Format_RGB888);
    if (d.image.isNull())
        stopWith(reinterpret_cast<j_common_ptr>(&d.info), "no memory for the picture");
    const bool cmyk = d.info.out_color_space == JCS_CMYK;
    if (cmyk)
        d.row.resize(qsizetype(d.info.output_width) * 4);
    while (d.info.output_scanline < d.info.output_height) {
        uchar *line = d.image.scanLine(int(d.info.output_scanline));
        JSAMPROW row = cmyk ? reinterpret_cast<JSAMPROW>(d.row.data()) : line;
        if (jpeg_read_scanlines(&d.info, &row, 1) != 1)
            stopWith(reinterpret_cast<j_common_ptr>(&d.info), "no more rows");
        if (cmyk)
            cmykToRgb(row, line, d.info.output_width, d.info.saw_Adobe_marker != 0);
    }
    jpeg_finish_decompress(&d.info);
    return true;
}
} // namespace

std::optional<QImage> decodeJpeg(
    const QByteArray &jpeg, const QSize &fit, const JpegLimits &limits, QString *error)
{
    Decoder decoder;
    if (!decode(decoder, jpeg, fit, limits)) {
        *error = QString::fromLocal8Bit(decoder.failure.message.data());
        return std::nullopt;
    }
    return decoder.image;
}
