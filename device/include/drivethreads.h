// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

/// Threads the device let go of while they were inside a request to a drive. A drive can take
/// seconds over one request (a read it fails after retrying inside, a spin-up) and nothing
/// cancels it; waiting for it would hold the program's end that long. Such a thread keeps alive
/// everything it touches (shared ownership) and ends on its own once the request returns, or
/// with the process: the kernel ends the request then.
///
/// Thread-safe.

/// How many are still running. While any is, the program must end without running its exit
/// handlers and static destructors, which the thread may still reach (logging, libraries'
/// globals): std::quick_exit() once the window and its services are closed.
int driveThreadsLeft();
/// Called by an owner as it lets its thread go instead of joining it.
void driveThreadLeft();
/// Called by such a thread as its last act, after it has dropped everything it held.
void driveThreadEnded();
