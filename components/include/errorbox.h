// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

/// The error's text as the error box shows it: cleaned and cut as every text from outside is
/// (shownText()), with a full stop added when its last character sorts above "." (letters and
/// digits do; ".", "!", ")", spaces and the ellipsis of a cut name do not).
QString errorBoxText(const QString &message);

/// The caption of the error box: the application's title, the program file's name without
/// extension.
QString errorBoxCaption();

/// Shows the standard error box (stop icon, one OK button, the text as plain text) and waits
/// until it is closed. While a box is open, a further error is logged (category
/// spindeck.errorbox, each text once) instead of opening a box inside it, and this returns at
/// once.
void showErrorBox(const QString &message);
