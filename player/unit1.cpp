// SPDX-License-Identifier: GPL-3.0-or-later
#include "unit1.h"

#include "accurateripresult.h"
#include "asidetooltip.h"
#include "discrules.h"
#include "error.h"
#include "errorreport.h"
#include "picturefile.h"
#include "statustext.h"
#include "texecutor.h"
#include "tmediaplayer.h"
#include "tmsf.h"
#include "topendialog.h"
#include "unit2.h"
#include "volumecontrol.h"
#include "windowaccessible.h"
#include "windowdrag.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QPixmap>
#include <QSignalBlocker>
#include <QTimer>

#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

TForm1 *Form1 = nullptr;

TForm1::TForm1(const QString &driveOrImage, QWidget *parent)
    : QWidget(parent,
        Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
            | Qt::WindowCloseButtonHint)
{
    setupUi(this);
    Label1->adjustSize();
    move(219, 179);
    // Dragged by its face, as well as by its title bar; the keys stay keys.
    auto *drag = new WindowDrag(this);
    for (QWidget *face : std::initializer_list<QWidget *> {Image4, Image10, Label1})
        drag->addHandle(face);
    // The display's titles show beside the window: under the pointer they would cover the keys.
    new AsideToolTip(Label1);
    QIcon icon;
    // The larger two keep the title bar and the task switcher sharp on screens scaled 2x and 4x.
    for (const QString &size :
        {QStringLiteral("32"), QStringLiteral("16"), QStringLiteral("64"), QStringLiteral("128")}) {
        icon.addPixmap(
            QPixmap::fromImage(readImageByName(QStringLiteral(":/artwork/icon%1.png").arg(size))));
    }
    setWindowIcon(icon);

    MediaPlayer1 = new TMediaPlayer(driveOrImage, this);
    MediaPlayer1->setObjectName(QStringLiteral("MediaPlayer1"));
    MediaPlayer1->setProperty("DeviceType", TMediaPlayer::dtCDAudio);
    MediaPlayer1->setProperty("AutoOpen", true);
    MediaPlayer1->setShareable(true);
    MediaPlayer1->setVisible(false);
    connect(MediaPlayer1, &TMediaPlayer::changed, this, &TForm1::showTitles);
    // A track's check ends apart from any change of mode or track: the tooltip shows its result.
    connect(MediaPlayer1, &TMediaPlayer::accurateRipChanged, this, &TForm1::showTitles);
    MediaPlayer1->componentLoaded();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setTimerType(Qt::PreciseTimer);
    Timer1->setInterval(10);
    Timer1->start();

    OpenDialog1 = new TOpenDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setProperty("Filter", QStringLiteral("Skins|*.bmp"));
    OpenDialog1->setProperty("DefaultExt", QStringLiteral("bmp"));

    Executor1 = new TExecutor(this);
    Executor1->setObjectName(QStringLiteral("Executor1"));

    bindHandlers();
    for (const auto &[key, button] : keyButtons())
        button->setShortcut(QKeySequence(key));
    describeAsFrame(staticMetaObject);
    // A failing start-up is reported and the window goes on, like any other handler.
    reportErrors([this] { FormCreate(); });
}

TForm1::~TForm1()
{
    FormDestroy();
}

void TForm1::FormCreate()
{
    Image4->setPicture(loadPictureFile(QStringLiteral("main.bmp")));
    MediaPlayer1->setShareable(true);
    MediaPlayer1->setTimeFormat(TMediaPlayer::tfTMSF);
    Playing = 0;
    MediaPlayer1->setVisible(false);
    setStatus(QString::number(MediaPlayer1->tracks()) + QStringLiteral(" Tracks"));
    if (MediaPlayer1->tracks() == 0 || MediaPlayer1->tracks() > 10) {
        setStatus(QStringLiteral("Please Insert CD"));
        CurrentTrack = 0;
    }
}

void TForm1::FormClose()
{
    MediaPlayer1->stop();
    MediaPlayer1->rewind();
}

void TForm1::FormDestroy()
{
    MediaPlayer1->stop();
    MediaPlayer1->rewind();
}

void TForm1::closeEvent(QCloseEvent *event)
{
    FormClose();
    event->accept();
    emit formClosed();
}

std::array<std::pair<Qt::Key, TImage *>, 6> TForm1::keyButtons() const
{
    // L is the eject key of the players Z to B come from.
    return {{{Qt::Key_Z, Image1}, {Qt::Key_X, Image6}, {Qt::Key_C, Image5}, {Qt::Key_V, Image7},
        {Qt::Key_B, Image3}, {Qt::Key_L, Image2}}};
}

void TForm1::keyPressEvent(QKeyEvent *event)
{
    const bool plain
        = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    for (const auto &[key, button] : keyButtons()) {
        if (plain && event->key() == key) {
            event->accept();
            // A held key is one press, as a held mouse button is one click.
            if (!event->isAutoRepeat())
                button->click();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void TForm1::openDisc(const QString &driveOrImage)
{
    // As after the eject key, when the next disc goes in.
    Playing = 0;
    CurrentTrack = 0;
    Timer1->start();
    const QString previous = MediaPlayer1->fileName();
    MediaPlayer1->setFileName(driveOrImage);
    try {
        MediaPlayer1->open();
    } catch (const DeviceError &) {
        MediaPlayer1->setFileName(previous);
        MediaPlayer1->open();
        throw;
    }
}

void TForm1::contextMenuEvent(QContextMenuEvent *event)
{
    // The chosen item's handler runs here, once the menu has closed, rather than from inside the
    // menu: the handlers report their own errors where they are bound (bindHandlers), and one
    // that escaped all the same must not unwind through the toolkit's menu code, which is built
    // without exception support and would skip its own cleanup.
    std::vector<QSignalBlocker> quiet;
    for (QAction *action : PopupMenu1->actions())
        quiet.emplace_back(action);
    QAction *chosen = PopupMenu1->exec(event->globalPos());
    quiet.clear();
    if (!chosen)
        return;
    emit chosen->triggered();
}

void TForm1::bindHandlers()
{
    // Bound here rather than in unit1.ui: a connection made by the form description calls the
    // handler straight from the toolkit's dispatch, where an error it throws would unwind through
    // code built without exception support. reportingErrors() reports it before it gets there.
    using Handler = void (TForm1::*)();
    const std::pair<TImage *, Handler> pictures[]
        = {{Image1, &TForm1::Image1Click}, {Image6, &TForm1::Image6Click},
            {Image5, &TForm1::Image5Click}, {Image7, &TForm1::Image7Click},
            {Image3, &TForm1::Image3Click}, {Image2, &TForm1::Image2Click},
            {Image8, &TForm1::Image8Click}, {Image9, &TForm1::Image9Click}};
    for (const auto &[picture, handler] : pictures)
        connect(picture, &TImage::clicked, this, reportingErrors(std::bind_front(handler, this)));
    const std::pair<QAction *, Handler> items[]
        = {{VolumeControl1, &TForm1::VolumeControl1Click}, {Skins1, &TForm1::Skins1Click},
            {test11, &TForm1::test11Click}, {Exit1, &TForm1::Exit1Click}};
    for (const auto &[item, handler] : items)
        connect(item, &QAction::triggered, this, reportingErrors(std::bind_front(handler, this)));
    connect(Timer1, &QTimer::timeout, this, reportingErrors([this] { Timer1Timer(); }));
}

void TForm1::Image6Click()
{
    Playing = 1;
    MediaPlayer1->play();
    if (CurrentTrack == 0)
        CurrentTrack = 1;
    setStatus(trackText(CurrentTrack));
}

void TForm1::Image5Click()
{
    MediaPlayer1->pause();
}

void TForm1::Image7Click()
{
    Playing = 0;
    MediaPlayer1->stop();
    MediaPlayer1->rewind();
    CurrentTrack = 0;
    setStatus(trackText(0));
    Timer1->start();
}

void TForm1::Image1Click()
{
    MediaPlayer1->previous();
}

void TForm1::Image3Click()
{
    Playing = 1;
    MediaPlayer1->next();
    if (MediaPlayer1->tracks() > CurrentTrack)
        CurrentTrack = CurrentTrack + 1;
    setStatus(trackText(CurrentTrack));
}

void TForm1::Image2Click()
{
    Playing = 0;
    Timer1->start();
    MediaPlayer1->eject();
    CurrentTrack = 0;
}

void TForm1::Image8Click()
{
    close();
}

void TForm1::Exit1Click()
{
    close();
}

void TForm1::Image9Click()
{
    const VolumeControlCommand command = systemVolumeControl();
    Executor1->setFileName(command.program);
    Executor1->setCommandLine(command.arguments);
    Executor1->execute();
}

void TForm1::VolumeControl1Click()
{
    Image9Click();
}

void TForm1::Skins1Click()
{
    if (!OpenDialog1->execute())
        return;
    Image4->setPicture(loadPictureFile(OpenDialog1->fileName()));
    saveBitmapFile(Image4->picture(), QStringLiteral("../main.bmp"));
}

void TForm1::test11Click()
{
    if (!Form2)
        emit infoWindowWanted();
    if (!Form2)
        return;
    if (Form2->isVisible()) {
        Form2->raise();
        Form2->activateWindow();
    } else {
        Form2->show();
    }
}

void TForm1::Timer1Timer()
{
    // A hundred ticks a second for a text that changes about once a second: the device is asked
    // once for each of its two figures, and nothing more is done while they stay the same.
    const std::uint32_t position = MediaPlayer1->position();
    const int tracks = MediaPlayer1->tracks();
    const ShownStatus now {
        makeTmsf(tmsfTrack(position), tmsfMinutes(position), tmsfSeconds(position), 0), tracks,
        Playing};
    if (now == m_shownStatus)
        return;
    StatusBuffer buffer;
    const QLatin1StringView text = statusText(
        now.position, [tracks] { return tracks; }, Playing, buffer);
    if (Label1->text() != text)
        setStatus(QString(text));
    m_shownStatus = now;
}

void TForm1::showTitles()
{
    const Toc toc = MediaPlayer1->toc();
    const int index = MediaPlayer1->trackIndex();
    const int track = index < 0 || index >= toc.tracks.size() ? 0 : toc.tracks.at(index).number;
    const bool playing = MediaPlayer1->mode() == TMediaPlayer::mpPlaying;
    Label1->setToolTip(titleToolTip(MediaPlayer1->titles(), track, playing,
        accurateRipText(MediaPlayer1->accurateRipResults().value(track))));
}

void TForm1::setStatus(const QString &text)
{
    m_shownStatus = {};
    // The timer sets the same text a hundred times a second; only a change needs a repaint.
    if (Label1->text() == text)
        return;
    Label1->setText(text);
    Label1->adjustSize();
}
