#include "volumecontrol.h"

#include <QStandardPaths>

#include <array>

namespace {

struct KnownMixer
{
    const char *program;
    QStringList arguments;
};

// Most preferred first: the PulseAudio mixer works on every desktop, then each desktop's own.
const std::array<KnownMixer, 8> &knownMixers()
{
    static const std::array<KnownMixer, 8> mixers {{
        {"pavucontrol", {}},
        {"pavucontrol-qt", {}},
        {"gnome-control-center", {QStringLiteral("sound")}},
        {"cinnamon-settings", {QStringLiteral("sound")}},
        {"mate-volume-control", {}},
        {"xfce4-mixer", {}},
        {"kmix", {}},
        {"kcmshell5", {QStringLiteral("kcm_pulseaudio")}},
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
