// SPDX-License-Identifier: GPL-3.0-or-later
#include "mpriscommands.h"

#include <algorithm>

namespace {
/// How often `command` repeated in a row needs to run to end where `count` runs end.
int needed(MprisCommands::Command command, int count, int trackCount)
{
    switch (command) {
    case MprisCommands::Next:
    case MprisCommands::Previous:
        return std::min(count, std::max(trackCount, 0) + 1);
    case MprisCommands::PlayPause:
        // From a stopped disc: play, pause, resume, pause... two onwards it only toggles.
        return count <= 3 ? count : 2 + count % 2;
    default:
        return 1;
    }
}
} // namespace

bool MprisCommands::push(Command command, int trackCount)
{
    if (!m_entries.empty() && m_entries.back().command == Quit)
        return false;
    if (command == Stop || command == Quit)
        m_entries.clear();
    if (!m_entries.empty() && m_entries.back().command == command) {
        Entry &last = m_entries.back();
        last.count = needed(command, last.count + 1, trackCount);
        return true;
    }
    if (m_entries.size() >= MaxEntries)
        return false;
    m_entries.push_back({command, 1});
    return true;
}

std::optional<MprisCommands::Command> MprisCommands::take()
{
    if (m_entries.empty())
        return std::nullopt;
    Entry &first = m_entries.front();
    const Command command = first.command;
    if (--first.count == 0)
        m_entries.pop_front();
    return command;
}
