#pragma once

#include <QString>

/// The error's text as the error box shows it: with a full stop added when its last character
/// sorts above "." (letters and digits do; ".", "!", ")" and spaces do not).
QString errorBoxText(const QString &message);

/// The caption of the error box: the application's title, the program file's name without
/// extension.
QString errorBoxCaption();

/// Shows the standard error box (stop icon, one OK button) and waits until it is closed.
void showErrorBox(const QString &message);
