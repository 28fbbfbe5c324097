// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <deque>
#include <optional>

/// The transport commands the desktop sent and the player has not run yet. They run one at a
/// turn of the event loop, so a burst of them never holds the window, and what a later command
/// makes moot is merged away as it comes:
/// - a command repeated is one entry with a count: Play, Pause, Stop and Quit act once however
///   often they come; Next and Previous at most `trackCount + 1` times (more land where that many
///   do); PlayPause, which toggles, at most three times, keeping the count's parity;
/// - Stop drops the transport commands before it (it rewinds the disc whatever they did), and
///   Quit everything; nothing is taken after Quit;
/// - at most MaxEntries entries wait; push() refuses a command beyond them.
class MprisCommands
{
public:
    enum Command { Play, Pause, PlayPause, Stop, Next, Previous, Quit };

    static constexpr int MaxEntries = 256;

    /// Queues `command` for a disc of `trackCount` tracks; false when it was refused.
    bool push(Command command, int trackCount);
    /// The next command to run, if any.
    std::optional<Command> take();
    bool isEmpty() const { return m_entries.empty(); }

private:
    struct Entry
    {
        Command command;
        int count;
    };
    std::deque<Entry> m_entries;
};
