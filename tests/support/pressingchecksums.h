// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "emulateddisc.h"

#include <QList>
#include <QtGlobal>

/// Each track's AccurateRip v1 checksum as the disc's own pressing reads on a drive with no
/// offset, in track order: summed here sample by sample, weighted from 1, leaving out the first
/// track's first five frames less a sample and the last track's last five frames. Independent of
/// the player's own sums, for the entries a test serves.
QList<quint32> pressingChecksums(const EmulatedDisc &disc);
