// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "accurateripanswer.h"
#include "accurateripdiscid.h"

#include <QByteArray>
#include <QList>

/// An AccurateRip entry as the server sends it (dBAR-*.bin): each response's header names `disc`
/// with the response's own track count, then its tracks.
QByteArray dbarAnswer(const AccurateRipDiscId &disc, const QList<AccurateRipResponse> &responses);
