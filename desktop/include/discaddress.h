// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

// The desktop names a disc by address: an audio CD it found as cdda://sr0 (or cdda:///dev/sr0),
// an image as file:///home/me/disc.cue; a person names it by path. File names are bytes, and
// every byte survives, even those that are not UTF-8 (see localpath.h).

/// The drive or image the player opens for a command-line argument or an address handed over:
/// - a plain path, unchanged (empty: the system's default drive);
/// - `cdda://NAME[/]`: the drive /dev/NAME; `cdda:///PATH`: the drive PATH; `cdda://`: the
///   default drive;
/// - `file:///PATH` or `file://localhost/PATH` (also `file:/PATH`): PATH with %XX decoded to bytes.
/// Nothing for any other address: another scheme or host, a query or fragment, a malformed or
/// NUL escape, a relative path, a drive name that is no plain device name.
std::optional<QString> discFromAddress(const QString &argument);

/// The address that hands `driveOrImage` to another player, which has another working folder:
/// a file:// address of its absolute path, made against `currentFolder` when relative; empty for
/// the default drive. discFromAddress() turns it back into the absolute path.
QString handoverAddress(const QString &driveOrImage, const QString &currentFolder);
