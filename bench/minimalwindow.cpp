// SPDX-License-Identifier: GPL-3.0-or-later
// bench_minimalwindow: the yardstick for the player's idle cost, memory and start-up. The least
// a Qt program does to show the same thing: a 372 x 88 window at the player's place with one
// label, rewritten from a 10 ms precise timer with the time since start.

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("minimal"));
    window.setFixedSize(372, 88);
    window.move(219, 179);
    QLabel label(&window);
    label.move(24, 24);
    label.setText(QStringLiteral("Track: 1      Time: 0:0"));
    label.adjustSize();

    QElapsedTimer clock;
    clock.start();
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 seconds = clock.elapsed() / 1000;
        label.setText(
            QStringLiteral("Track: 1      Time: %1:%2").arg(seconds / 60).arg(seconds % 60));
    });
    timer.start();
    window.show();
    return app.exec();
}
