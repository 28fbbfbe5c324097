// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "accurateripcache.h"
#include "accurateripresult.h"
#include "accurateriptrack.h"
#include "lookupsettings.h"
#include "toc.h"

#include <QMap>
#include <QObject>

#include <optional>

class TMediaPlayer;

/// Hands the device what is known of AccurateRip for each disc it holds, and keeps what the
/// device finds for the next time, all in the AccurateRip cache: the disc's entry (which the
/// lookup program fetches: wanted() says when it is to be started for it), the results found for
/// the disc before, and the offset the drive's model matched last. When the device reports a
/// result, the disc's results are kept, and a verified track's offset for the drive's model.
/// With the lookup or its AccurateRip server turned off, the device sums nothing. Only small,
/// bounded files are read and written; nothing waits on the network.
///
/// Lives on the UI thread; does not own the device.
class AccurateRipFeed : public QObject
{
    Q_OBJECT

public:
    AccurateRipFeed(
        TMediaPlayer *device, const LookupSettings &settings, QObject *parent = nullptr);
    ~AccurateRipFeed() override;

    /// Whether the lookup program is to fetch `disc`'s entry: the lookup is on, with an
    /// AccurateRip server, and the cache has neither the entry nor a recent word that there is
    /// none (AccurateRipCache::wanted()).
    bool wanted(const Toc &disc) const;
    /// The lookup program may have kept `disc`'s entry (TitleFeed::cachesChanged()): if it has,
    /// the entry goes to the device now.
    void cachesChanged(const Toc &disc);

private:
    void deviceChanged();
    void resultsChanged();
    void giveEntries();

    TMediaPlayer *m_device;
    const LookupSettings m_settings;
    const AccurateRipCache m_cache;
    Toc m_disc; ///< the disc last seen in the device
    std::optional<AccurateRipDiscEntries> m_given; ///< the entries the device has for it
    QMap<int, AccurateRipResult> m_results; ///< the results kept for it
};
