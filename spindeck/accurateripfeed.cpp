// SPDX-License-Identifier: GPL-3.0-or-later
#include "accurateripfeed.h"

#include "tmediaplayer.h"

AccurateRipFeed::AccurateRipFeed(
    TMediaPlayer *device, const LookupSettings &settings, QObject *parent)
    : QObject(parent)
    , m_device(device)
    , m_settings(settings)
{
    // With the lookup off, no entry ever comes: the sums would be for nothing.
    m_device->setAccurateRipChecking(m_settings.enabled && m_settings.accurateRip.isValid());
    connect(m_device, &TMediaPlayer::changed, this, &AccurateRipFeed::deviceChanged);
    connect(m_device, &TMediaPlayer::accurateRipChanged, this, &AccurateRipFeed::resultsChanged);
    deviceChanged();
}

AccurateRipFeed::~AccurateRipFeed() = default;

bool AccurateRipFeed::wanted(const Toc &disc) const
{
    return m_settings.enabled && m_settings.accurateRip.isValid()
        && m_cache.wanted(accurateRipDiscId(disc));
}

void AccurateRipFeed::cachesChanged(const Toc &disc)
{
    if (disc == m_disc)
        giveEntries();
}

void AccurateRipFeed::deviceChanged()
{
    const Toc disc = m_device->toc();
    if (disc == m_disc)
        return;
    m_disc = disc;
    m_given.reset();
    m_results.clear();
    if (disc.isEmpty())
        return;
    // Earlier results first: the device may report them back at once.
    m_results = m_cache.results(disc);
    if (!m_results.isEmpty())
        m_device->addAccurateRipResults(disc, m_results);
    // A drive whose model matched nothing yet starts at 0, not at the last drive's offset.
    m_device->setPreferredOffset(m_cache.driveOffset(m_device->driveModel()).value_or(0));
    giveEntries();
}

void AccurateRipFeed::giveEntries()
{
    // A word that the server had none may have made way for the entry since.
    const std::optional<AccurateRipDiscEntries> entries = m_cache.entries(m_disc);
    if (!entries || entries == m_given)
        return;
    m_given = entries;
    m_device->addAccurateRip(m_disc, *entries);
}

void AccurateRipFeed::resultsChanged()
{
    if (m_disc.isEmpty() || m_device->toc() != m_disc)
        return;
    const QMap<int, AccurateRipResult> found = m_device->accurateRipResults();
    QMap<int, AccurateRipResult> results = m_results;
    std::optional<int> matched;
    for (auto result = found.cbegin(); result != found.cend(); ++result) {
        if (result->verdict == AccurateRipResult::Verdict::None
            || m_results.value(result.key()) == *result)
            continue;
        results.insert(result.key(), *result);
        if (result->verdict == AccurateRipResult::Verdict::Verified)
            matched = result->offset;
    }
    if (results == m_results)
        return;
    m_results = results;
    m_cache.storeResults(m_disc, results);
    const QString model = m_device->driveModel();
    if (matched && !model.isEmpty() && m_cache.driveOffset(model) != matched)
        m_cache.storeDriveOffset(model, *matched);
}
