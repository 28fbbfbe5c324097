// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "error.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <functional>
#include <sys/resource.h>

/// The message of the Error that `action` throws; empty when it throws none.
inline QString errorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const Error &error) {
        return error.message();
    }
    return {};
}

inline QByteArray contentsOf(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline bool writeFile(const QString &fileName, const QByteArray &bytes)
{
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

/// A picture whose every pixel differs from its neighbours, so a shift or scaling shows.
inline QImage testPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, (x ^ y) & 0xff));
    return image;
}

/// Limits the size of files this process may write while it lives, so that a save fails
/// part-way even for root, whom folder permissions do not stop.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN); // fail the write instead of ending us
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        m_active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    bool active() const { return m_active; }

private:
    rlimit m_old {};
    void (*m_oldHandler)(int) = nullptr;
    bool m_active = false;
};

/// Runs `run`, which shows a modal file dialog, and hands the dialog to `act` once it is up.
/// Returns whether the dialog was seen and closed by `act`; one still open after a generous
/// deadline is cancelled, so that a failing step fails the test instead of hanging it.
inline bool withFileDialog(
    const std::function<void()> &run, const std::function<void(QFileDialog *)> &act)
{
    QTimer poll;
    poll.setInterval(10);
    QElapsedTimer clock;
    clock.start();
    bool acted = false;
    bool stuck = false;
    // Showing the dialog may already process events; closing it before its own event loop runs
    // would leave that loop waiting forever.
    const int outerLoops = QThread::currentThread()->loopLevel();
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || QThread::currentThread()->loopLevel() <= outerLoops)
            return;
        if (!acted) {
            acted = true;
            act(dialog);
        } else if (clock.hasExpired(10000)) {
            stuck = true;
            dialog->reject();
        }
    });
    poll.start();
    run();
    return acted && !stuck;
}

/// Confirms `fileName` by entering its full path in the dialog's name box. (selectFile() leaves
/// the box alone while it has the focus.)
inline std::function<void(QFileDialog *)> choose(const QString &fileName)
{
    return [fileName](QFileDialog *dialog) {
        auto *edit = dialog->findChild<QLineEdit *>("fileNameEdit");
        if (!edit)
            return dialog->reject();
        edit->setText(fileName);
        static_cast<QDialog *>(dialog)->accept(); // QFileDialog hides its override
    };
}

/// Types `name` into the dialog's name box and presses Return, as a user would.
inline std::function<void(QFileDialog *)> type(const QString &name)
{
    return [name](QFileDialog *dialog) {
        auto *edit = dialog->findChild<QLineEdit *>("fileNameEdit");
        if (!edit)
            return dialog->reject();
        edit->setFocus();
        QTest::keyClicks(edit, name);
        QTest::keyClick(edit, Qt::Key_Return);
    };
}

inline void cancel(QFileDialog *dialog)
{
    dialog->reject();
}
