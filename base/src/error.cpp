// SPDX-License-Identifier: GPL-3.0-or-later
#include "error.h"

#include <utility>

// m_what is encoded from m_message, so m_message must be declared first.
Error::Error(QString message)
    : m_message(std::move(message))
    , m_what(m_message.toLocal8Bit())
{ }
