// SPDX-License-Identifier: GPL-3.0-or-later
#include "errorbox.h"

#include "showntext.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QScopeGuard>
#include <QSet>

Q_LOGGING_CATEGORY(lcErrorBox, "spindeck.errorbox", QtWarningMsg)

namespace {
// What was logged while the box is open: a burst of one error (a caller repeating a failing
// request) is logged once.
constexpr qsizetype MaxRemembered = 64;

bool boxOpen = false;
QSet<QString> loggedWhileOpen;

void logInstead(const QString &text)
{
    if (loggedWhileOpen.contains(text) || loggedWhileOpen.size() >= MaxRemembered)
        return;
    loggedWhileOpen.insert(text);
    qCWarning(lcErrorBox).noquote() << "not shown, an error box is open:" << text;
}
} // namespace

QString errorBoxText(const QString &message)
{
    // Cleaned whole, so the full stop goes after the last character shown; cut afterwards.
    QString text = shownText(message, message.size());
    if (!text.isEmpty() && text.back() > QLatin1Char('.') && text.back() != u'\u2026')
        text += QLatin1Char('.');
    return shownText(text);
}

QString errorBoxCaption()
{
    return QCoreApplication::applicationName();
}

void showErrorBox(const QString &message)
{
    const QString text = errorBoxText(message);
    // A box opened from inside another's loop would nest one modal loop in the next without end
    // (a caller repeating a failing request); the user answers one box at a time.
    if (boxOpen) {
        logInstead(text);
        return;
    }
    boxOpen = true;
    const auto closed = qScopeGuard([] {
        boxOpen = false;
        loggedWhileOpen.clear();
    });
    QMessageBox box(QMessageBox::Critical, errorBoxCaption(), text, QMessageBox::Ok,
        QApplication::activeWindow());
    // The text holds names from outside (files, titles, a bus caller's address): markup in
    // them is shown as written, never drawn or loaded.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
