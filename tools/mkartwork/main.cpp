// SPDX-License-Identifier: GPL-3.0-or-later
// Draws all of the player's artwork into one folder, so no picture needs to be kept in the
// repository: mkartwork <output folder>

#include "faces.h"
#include "icons.h"
#include "imagefiles.h"
#include "keys.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>
#include <exception>

namespace {

// Sixteen colours for the small icons: clear, then greys for the disc and a few rainbow tints.
const QList<QRgb> iconPalette {qRgba(0, 0, 0, 0), qRgb(40, 42, 50), qRgb(70, 74, 84),
    qRgb(110, 114, 124), qRgb(150, 154, 166), qRgb(190, 194, 204), qRgb(216, 220, 228),
    qRgb(240, 242, 248), qRgb(120, 170, 240), qRgb(190, 130, 230), qRgb(240, 200, 110),
    qRgb(130, 215, 150), qRgb(200, 170, 235), qRgb(160, 200, 240), qRgb(225, 215, 170),
    qRgb(255, 255, 255)};

void writeAll(const QDir &out)
{
    using namespace ImageFiles;
    if (!out.mkpath(QStringLiteral("skins")))
        throw std::runtime_error("cannot create " + out.filePath("skins").toStdString());
    const auto path = [&out](const char *name) { return out.filePath(QString::fromLatin1(name)); };

    const QImage face = Faces::background();
    writeBmp8(face, path("background.bmp"));
    writeBmp24(Faces::panel(), path("panel.bmp"));
    writeBmp24(Keys::previous(), path("previous.bmp"));
    writeBmp24(Keys::play(), path("play.bmp"));
    writeBmp24(Keys::pause(), path("pause.bmp"));
    writeBmp24(Keys::stop(), path("stop.bmp"));
    writeBmp24(Keys::forward(), path("forward.bmp"));
    writeBmp24(Keys::eject(), path("eject.bmp"));
    writeBmp24(Keys::power(), path("power.bmp"));
    writeBmp24(Keys::volume(), path("volume.bmp"));
    writeBmp8(Faces::info(), path("info.bmp"));

    writePng(toPalette(Icons::disc(32), iconPalette), path("icon32.png"));
    writePng(toPalette(Icons::disc(16), iconPalette), path("icon16.png"));
    // The desktop's themed icon sizes.
    for (const int size : {22, 24, 48, 64, 128, 256, 512})
        writePng(Icons::disc(size), out.filePath(QStringLiteral("icon%1.png").arg(size)));
    writeFile(Icons::discSvg(), path("icon.svg"));

    // The default skin of the program folder is the built-in face itself.
    writeBmp8(face, path("main.bmp"));
    writeBmp24(Faces::walnut(), path("skins/walnut.bmp"));
    writeBmp8(Faces::slate(), path("skins/slate.bmp"));
    writeBmp24(Faces::aurora(), path("skins/aurora.bmp"));
}

} // namespace

int main(int argc, char *argv[])
{
    // Text needs a font database, which only a GUI application sets up.
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: mkartwork <output folder>\n");
        return 2;
    }
    try {
        writeAll(QDir(args.at(1)));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "mkartwork: %s\n", error.what());
        return 1;
    }
    return 0;
}
