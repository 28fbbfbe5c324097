// SPDX-License-Identifier: GPL-3.0-or-later
// The child of the kill test: saves two large pictures over one file by turns, as fast as it can,
// until it is killed. It says "ready" once the pictures are drawn, then "saving" and "saved" around
// each save, so the killer can tell which kills landed in the middle of one.
#include "error.h"
#include "picturefile.h"
#include "savekillpictures.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: skinsaver FILE\n");
        return 2;
    }
    const QString target = QString::fromLocal8Bit(argv[1]);
    const QImage pictures[] = {oldPicture(), newPicture()};
    std::printf("ready\n");
    std::fflush(stdout);
    try {
        for (unsigned round = 0;; ++round) {
            std::printf("saving\n");
            std::fflush(stdout);
            saveBitmapFile(pictures[round % 2], target);
            std::printf("saved\n");
            std::fflush(stdout);
        }
    } catch (const Error &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
