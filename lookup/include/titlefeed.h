#pragma once

#include "toc.h"

#include <QObject>

class TMediaPlayer;
class TitleLookup;

/// Looks up the titles of each disc the device holds that carries none of its own (no CD-Text),
/// and hands what it finds to the device, which shows them wherever the disc's own would show.
/// Lives on the device's thread (the UI thread); neither the device nor the lookup is owned.
class TitleFeed : public QObject
{
    Q_OBJECT

public:
    TitleFeed(TMediaPlayer *device, TitleLookup *lookup, QObject *parent = nullptr);

private:
    void deviceChanged();

    TMediaPlayer *m_device;
    TitleLookup *m_lookup;
    Toc m_disc; ///< the disc last seen in the device
};
