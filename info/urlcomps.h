// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>
#include <QString>

/// A label that looks like a link and opens its URL when clicked.
///
/// Everything a QLabel has, plus `URL` (empty by default), settable from a Designer form like any
/// other property (promote a QLabel, header "urlcomps.h"). Constructed blue and underlined with a
/// pointing-hand cursor; a form may override the look. A left click hands `URL`, unchanged, to the
/// desktop's default handler (xdg-open on Linux desktops): a mail program for "mailto:", a browser
/// for web addresses. Whether that works is not reported, and an empty `URL` does nothing visible.
/// Given a focus policy, Space or Return open it too, and assistive technology sees a link it can
/// press.
class TURLLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QString URL READ URL WRITE setURL)

public:
    explicit TURLLabel(QWidget *parent = nullptr);

    QString URL() const { return m_url; }
    void setURL(const QString &url) { m_url = url; }

    /// What a click does: opens `URL`. It does not emit clicked().
    void click();

signals:
    /// A clickable label's own click. The link's click takes its place, so a handler connected
    /// here is never called by clicking.
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_url;
    bool m_pressed = false;
};
