// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <thread>

/// Readies the fonts on a thread of its own while the window is being built. The first text a
/// program measures waits for the font configuration to be read and every installed font to be
/// listed, several milliseconds spent before the window can be shown; begun at once beside the
/// rest of the start, it is done, or nearly, by the time the window's first label asks.
///
/// Safe because Qt's font database is guarded by a lock of its own and fonts may be measured on
/// any thread; the engines loaded here stay with this thread and go with it, the database stays.
/// Joins the thread when destroyed.
class FontWarmUp
{
public:
    FontWarmUp();
    ~FontWarmUp();
    FontWarmUp(const FontWarmUp &) = delete;
    FontWarmUp &operator=(const FontWarmUp &) = delete;

private:
    std::jthread m_thread;
};
