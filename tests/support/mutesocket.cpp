// SPDX-License-Identifier: GPL-3.0-or-later
#include "mutesocket.h"

#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

MuteSocket::MuteSocket(const QString &path)
    : m_fd(::socket(AF_UNIX, SOCK_STREAM, 0))
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray name = path.toLocal8Bit();
    if (m_fd < 0 || name.size() >= qsizetype(sizeof(address.sun_path)))
        return;
    std::memcpy(address.sun_path, name.constData(), name.size());
    // Connections wait in the backlog, accepted by the kernel and never answered.
    m_listening = ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0
        && ::listen(m_fd, 4) == 0;
}

MuteSocket::~MuteSocket()
{
    if (m_fd >= 0)
        ::close(m_fd);
}
