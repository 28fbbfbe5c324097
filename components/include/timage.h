// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QKeySequence>
#include <QString>
#include <QWidget>

/// A picture in a box: drawn at the top-left at its own size, cut off at the box's edges, never
/// stretched. With Transparent set, the pixels having the colour of the picture's bottom-left
/// pixel are left out, so what lies behind shows through. A left click anywhere in the box emits
/// clicked(); the widget has no pressed, hover or focus look. Its hint is the widget's toolTip.
/// Assistive technology sees one with a hint (or an accessible name) as a button named by it,
/// which it can press. Given a focus policy, the box takes focus by Tab (still with no look), and
/// Space or Return then press it as a click does.
///
/// Usable in Designer forms as a promoted QWidget (header "timage.h"); `pictureFile` sets the
/// picture from a file or resource path there.
class TImage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QImage picture READ picture WRITE setPicture)
    Q_PROPERTY(QString pictureFile READ pictureFile WRITE setPictureFile)
    Q_PROPERTY(bool Transparent READ transparent WRITE setTransparent)
    Q_PROPERTY(QKeySequence shortcut READ shortcut WRITE setShortcut)

public:
    explicit TImage(QWidget *parent = nullptr);

    const QImage &picture() const { return m_picture; }
    /// A null image shows nothing.
    void setPicture(const QImage &picture);

    QString pictureFile() const { return m_pictureFile; }
    /// Reads the picture from `fileName` (a resource path such as ":/artwork/play.bmp"); a file
    /// that cannot be read leaves the box empty.
    void setPictureFile(const QString &fileName);

    bool transparent() const { return m_transparent; }
    void setTransparent(bool transparent);

    /// The key that presses the button from anywhere in its window, as assistive technology is
    /// told; the window itself handles the key. Empty by default.
    QKeySequence shortcut() const { return m_shortcut; }
    void setShortcut(const QKeySequence &shortcut) { m_shortcut = shortcut; }

    QSize sizeHint() const override;

    /// Does what a left click does: emits clicked(). Keys, the desktop's media controls and
    /// assistive technology press the button this way.
    void click();

signals:
    /// Emitted from inside the toolkit's event dispatch (a mouse release, a key, assistive
    /// technology), which is built without exception support: connect a handler that can fail
    /// through reportingErrors() (errorreport.h).
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void updatePainted();

    QImage m_picture;
    QString m_pictureFile;
    bool m_transparent = false;
    bool m_pressed = false;
    QKeySequence m_shortcut;
    // What is painted: the picture itself (shared, not copied) in a format the window's own
    // copies without converting, with the key colour cut out if transparent.
    QImage m_painted;
};

/// The picture with every pixel of the bottom-left pixel's colour made fully transparent.
QImage keyedOutImage(const QImage &picture);

/// `picture` in the format a window's pixels are kept in (opaque or premultiplied 32-bit), so
/// painting it is a plain copy; the picture itself, not a copy, when it is in one already.
QImage paintableImage(const QImage &picture);
