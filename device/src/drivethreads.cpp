// SPDX-License-Identifier: GPL-3.0-or-later
#include "drivethreads.h"

#include <atomic>

namespace {
std::atomic_int left = 0;
} // namespace

int driveThreadsLeft()
{
    return left.load();
}

void driveThreadLeft()
{
    ++left;
}

void driveThreadEnded()
{
    --left;
}
