// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui_unit1.h"

#include <QString>

#include <QWidget>
#include <array>
#include <cstdint>
#include <utility>

class QCloseEvent;
class QContextMenuEvent;
class QKeyEvent;
class QTimer;
class TExecutor;
class TMediaPlayer;
class TOpenDialog;

/// The player window: the skin, the picture buttons, the status text, and the hidden components
/// that play the disc (MediaPlayer1), keep the display current (Timer1), choose a skin
/// (OpenDialog1) and start the volume control (Executor1). The visible components and the menu
/// come from the form description unit1.ui (one field each, through Ui::TForm1); this class
/// holds the handlers.
///
/// Constructing it opens the CD audio device (throws DeviceError when that fails) and runs
/// FormCreate. Closing it stops and rewinds the disc and emits formClosed(); destroying it stops
/// and rewinds once more before the device closes.
class TForm1 : public QWidget, public Ui::TForm1
{
    Q_OBJECT

public:
    /// `driveOrImage`: the drive's device node or a disc image; empty for the default drive.
    explicit TForm1(const QString &driveOrImage = {}, QWidget *parent = nullptr);
    ~TForm1() override;

    /// 1 when the player last started playback or moved forward; 0 after stop, eject, start-up.
    int Playing = 0;
    /// The track as counted by the buttons.
    int CurrentTrack = 0;

    TMediaPlayer *MediaPlayer1 = nullptr;
    QTimer *Timer1 = nullptr;
    TOpenDialog *OpenDialog1 = nullptr;
    TExecutor *Executor1 = nullptr;

    /// Plays another drive or image from now on, as if the player had started with it: whatever
    /// plays stops, and the window shows the new disc as one going in (Playing 0, track 0, the
    /// display at the next tick). Throws DeviceError when it cannot be opened; the player then
    /// keeps the disc it had.
    void openDisc(const QString &driveOrImage);

signals:
    /// The window has closed; the program ends with it.
    void formClosed();
    /// The About handler found no info window: its owner makes it now and sets Form2, or the
    /// handler does nothing. Most runs never show it, so it is not made before it is asked for.
    void infoWindowWanted();

public slots:
    void FormCreate();
    void FormClose();
    void FormDestroy();
    void Image1Click();
    void Image2Click();
    void Image3Click();
    void Image5Click();
    void Image6Click();
    void Image7Click();
    void Image8Click();
    void Image9Click();
    void Exit1Click();
    void VolumeControl1Click();
    void Skins1Click();
    void test11Click();
    void Timer1Timer();

protected:
    void closeEvent(QCloseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    /// Z, X, C, V and B press previous, play, pause, stop and forward, as many skinned players do,
    /// and L eject.
    void keyPressEvent(QKeyEvent *event) override;

private:
    /// Each key of the keyboard and the picture button it presses.
    std::array<std::pair<Qt::Key, TImage *>, 6> keyButtons() const;
    /// Connects the pictures, the menu items and the timer to their handlers.
    void bindHandlers();
    /// Sets the status text, sizing the label to it.
    void setStatus(const QString &text);
    /// Names the disc and the track heard in the status display's tooltip, with what
    /// AccurateRip says of the track.
    void showTitles();

    /// What the display tick last wrote the status from; anything else writing the status
    /// clears it, so the next tick writes again.
    struct ShownStatus
    {
        std::uint32_t position = 0;
        int tracks = -1;
        int playing = -1;
        bool operator==(const ShownStatus &) const = default;
    };
    ShownStatus m_shownStatus;
};

extern TForm1 *Form1;
