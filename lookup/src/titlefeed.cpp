/*
 * Connects the player to the title lookup: when the device reports a change, a new disc without
 * titles of its own is looked up, and titles found are added under the disc last seen. The
 * constructor runs the same check once, for a disc already present.
 */
#include "titlefeed.h"

#include "titlelookup.h"
#include "tmediaplayer.h"

TitleFeed::TitleFeed(TMediaPlayer *device, TitleLookup *lookup, QObject *parent)
    : QObject(parent)
    , m_device(device)
    , m_lookup(lookup)
{
    connect(m_device, &TMediaPlayer::changed, this, &TitleFeed::deviceChanged);
    connect(m_lookup, &TitleLookup::titlesFound, this,
        [this](const QString &, const DiscTitles &titles) { m_device->addTitles(m_disc, titles); });
    deviceChanged();
}

void TitleFeed::deviceChanged()
{
    const Toc disc = m_device->toc();
    if (disc == m_disc)
        return;
    m_disc = disc;
    // The disc's own titles win; a disc that has them is not asked about.
    if (disc.isEmpty() || !m_device->titles().isEmpty())
        m_lookup->cancel();
    else
        m_lookup->lookUp(disc);
}
