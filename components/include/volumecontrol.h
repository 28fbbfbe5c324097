// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

/// The desktop's volume control program and the fixed arguments it needs.
struct VolumeControlCommand
{
    QString program; ///< absolute path; empty when no known mixer is installed
    QStringList arguments;
};

/// The first of the known mixer programs found on the PATH.
VolumeControlCommand systemVolumeControl();
