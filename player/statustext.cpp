#include "statustext.h"

#include <QStringList>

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
        m_size += text.copy(m_buffer.data() + m_size, m_buffer.size() - m_size);
        return *this;
    }
    Writer &operator<<(int number)
    {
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
    if (trackCount() == 0 || trackCount() > 1000)
        return (out << "Please Insert CD").text();
    const int tracks = trackCount();
    if (tracks < 0)
        return (out << "Please Insert CD").text();
    const int seconds = tmsfSeconds(position);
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

QString titleToolTip(const DiscTitles &titles, int trackNumber, bool playing)
{
    if (titles.isEmpty())
        return {};
    QStringList lines;
    if (!playing && !titles.title.isEmpty()) {
        lines += titles.performer.isEmpty()
            ? titles.title
            : titles.title + QStringLiteral(" - ") + titles.performer;
    }
    if (trackNumber > 0) {
        const QString performer = trackPerformer(titles, trackNumber);
        QString line
            = QStringLiteral("%1. %2").arg(trackNumber).arg(trackTitleText(titles, trackNumber));
        if (!performer.isEmpty())
            line += QStringLiteral(" - ") + performer;
        lines += line;
    }
    return lines.join(u'\n');
}
