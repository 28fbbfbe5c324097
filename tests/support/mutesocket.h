// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

/// A unix socket that takes connections and never says a word, as a hung sound server does:
/// point a client at it with "unix:" + its path.
class MuteSocket
{
public:
    explicit MuteSocket(const QString &path);
    ~MuteSocket();
    MuteSocket(const MuteSocket &) = delete;
    MuteSocket &operator=(const MuteSocket &) = delete;

    bool isListening() const { return m_listening; }

private:
    int m_fd;
    bool m_listening = false;
};
