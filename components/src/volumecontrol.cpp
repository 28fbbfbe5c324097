// SPDX-License-Identifier: GPL-3.0-or-later
#include "volumecontrol.h"

#include <QStandardPaths>

#include <array>

namespace {

struct KnownMixer
{
    const char *program;
    QStringList arguments;
};

// Most preferred first: the PulseAudio mixers work on every desktop, then each desktop's own.
// Only programs that open a window and end when it is closed: the player hides while the mixer
// runs and comes back when it ends. A program that hands over to a copy already running and
// ends at once just brings the player back. A tray program (kmix) stays when its window is
// closed, which would leave the player hidden for good: it is not here.
const std::array<KnownMixer, 9> &knownMixers()
{
    static const std::array<KnownMixer, 9> mixers {{
        {"pavucontrol", {}},
        {"pavucontrol-qt", {}},
        {"pwvucontrol", {}},
        {"gnome-control-center", {QStringLiteral("sound")}},
        {"kcmshell6", {QStringLiteral("kcm_pulseaudio")}},
        {"kcmshell5", {QStringLiteral("kcm_pulseaudio")}},
        {"cinnamon-settings", {QStringLiteral("sound")}},
        {"mate-volume-control", {}},
        {"xfce4-mixer", {}},
    }};
    return mixers;
}

} // namespace

VolumeControlCommand systemVolumeControl()
{
    for (const KnownMixer &mixer : knownMixers()) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(mixer.program));
        if (!path.isEmpty())
            return {path, mixer.arguments};
    }
    return {};
}
