// SPDX-License-Identifier: GPL-3.0-or-later
#include "fontwarmup.h"

#include <QApplication>
#include <QFontMetrics>

FontWarmUp::FontWarmUp()
    : m_thread([font = QApplication::font()] {
        // Measuring a text reads the configuration, lists the fonts and opens the best match.
        QFontMetrics(font).horizontalAdvance(QStringLiteral("Track: 1"));
    })
{ }

FontWarmUp::~FontWarmUp() = default;
