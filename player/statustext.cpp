// SPDX-License-Identifier: GPL-3.0-or-later
#include "statustext.h"

#include <QStringList>
#include <QTextDocument>

#include "showntext.h"

#include "tmsf.h"

#include <charconv>
#include <string_view>

namespace {

// Appends to a buffer sized for every text the display shows.
class Writer
{
public:
    explicit Writer(StatusBuffer &buffer)
        : m_buffer(buffer)
    { }
    Writer &operator<<(std::string_view text)
    {
        // copy() takes at most the room left and returns the count it took, so text that does not
        // fit is cut at the buffer's end.
        m_size += text.copy(m_buffer.data() + m_size, m_buffer.size() - m_size);
        return *this;
    }
    Writer &operator<<(int number)
    {
        // When the digits do not fit, to_chars returns the end of the buffer: the size becomes
        // full and later appends add nothing.
        const auto result
            = std::to_chars(m_buffer.data() + m_size, m_buffer.data() + m_buffer.size(), number);
        m_size = std::size_t(result.ptr - m_buffer.data());
        return *this;
    }
    QLatin1StringView text() const { return QLatin1StringView(m_buffer.data(), qsizetype(m_size)); }

private:
    StatusBuffer &m_buffer;
    std::size_t m_size = 0;
};

} // namespace

QLatin1StringView statusText(std::uint32_t position, const std::function<int()> &trackCount,
    int playing, StatusBuffer &buffer)
{
    Writer out(buffer);
    // A count of 0 ends the check after one call. A negative count passes both tests here and is
    // caught by the third reading below.
    if (trackCount() == 0 || trackCount() > 1000)
        return (out << "Please Insert CD").text();
    const int tracks = trackCount();
    if (tracks < 0)
        return (out << "Please Insert CD").text();
    const int seconds = tmsfSeconds(position);
    // With playing at 0, second 2 still shows the track count and second 3 shows the time. Seconds
    // are not padded: track 3 at four minutes five reads "Time: 4:5".
    if (playing == 1 || seconds > 2) {
        return (out << "Track: " << tmsfTrack(position) << "      Time: " << tmsfMinutes(position)
                    << ":" << seconds)
            .text();
    }
    return (out << "Tracks: " << tracks).text();
}

QString statusText(std::uint32_t position, const std::function<int()> &trackCount, int playing)
{
    StatusBuffer buffer;
    // The returned string copies the characters before the local buffer goes away; returning the
    // view itself would leave it dangling.
    return statusText(position, trackCount, playing, buffer);
}

QString statusText(std::uint32_t position, int tracks, int playing)
{
    return statusText(
        position, [tracks] { return tracks; }, playing);
}

QString trackText(int track)
{
    return QStringLiteral("Track: ") + QString::number(track);
}

namespace {

// The disc's line and the track's, as the titles give them; none without titles.
QStringList titleLines(const DiscTitles &titles, int trackNumber, bool playing)
{
    QStringList lines;
    if (titles.isEmpty())
        return lines;
    const QString disc = cleanTitleText(titles.title);
    // While playing, the disc's line is left out and only the track's remains. A disc without a
    // title gets no line, even if its performer is known.
    if (!playing && !disc.isEmpty()) {
        const QString performer = cleanTitleText(titles.performer);
        lines += performer.isEmpty() ? disc : disc + QStringLiteral(" - ") + performer;
    }
    // Track number 0 stands for no current track and adds no line.
    if (trackNumber > 0) {
        const QString performer = trackPerformer(titles, trackNumber);
        // The title is put in last, so a "%1" inside it stays text instead of being taken for a
        // placeholder. The performer is appended for the same effect.
        QString line
            = QStringLiteral("%1. %2").arg(trackNumber).arg(trackTitleText(titles, trackNumber));
        if (!performer.isEmpty())
            line += QStringLiteral(" - ") + performer;
        lines += line;
    }
    return lines;
}

} // namespace

QString titleToolTip(
    const DiscTitles &titles, int trackNumber, bool playing, const QString &accurateRip)
{
    QStringList lines = titleLines(titles, trackNumber, playing);
    if (!accurateRip.isEmpty())
        lines += accurateRip;
    if (lines.isEmpty())
        return {};
    // Lines are cut before any escaping: escaping lengthens the text, and a later cut could split
    // an entity in the middle.
    for (QString &line : lines)
        line = shownText(line);
    QString tip = lines.join(u'\n');
    // A tooltip that looks like markup is drawn as markup, pictures and all: a title that looks
    // like it is escaped, so it shows as the text it is.
    if (!Qt::mightBeRichText(tip))
        return tip;
    // Each line is escaped on its own before joining, so the breaks put between them remain
    // markup. The enclosing tag makes the toolkit treat the result as rich text and turn the
    // entities back into characters.
    for (QString &line : lines)
        line = line.toHtmlEscaped();
    return QStringLiteral("<qt>") + lines.join(QStringLiteral("<br>")) + QStringLiteral("</qt>");
}
