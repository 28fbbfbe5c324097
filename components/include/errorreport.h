// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <exception>
#include <functional>
#include <utility>

/// Reports `error` in the standard error box: an Error's own message, any other exception's
/// what(). Returns once the box is closed.
void reportError(const std::exception &error);

/// Runs `handler`; an exception it throws ends it at the failing step and is reported by
/// reportError(). Returns whether the handler ran to its end.
template<typename Handler>
bool reportErrors(Handler &&handler)
{
    try {
        std::invoke(std::forward<Handler>(handler));
        return true;
    } catch (const std::exception &error) {
        reportError(error);
        return false;
    }
}

/// A slot for QObject::connect() that runs `handler` through reportErrors(). Bind every handler
/// that can fail this way: its error is then caught between the signal's emit and the handler,
/// so it never unwinds through the toolkit's own code, which is built without exception support
/// and would skip its cleanup. The slot takes no arguments, so it fits any signal.
template<typename Handler>
auto reportingErrors(Handler handler)
{
    return [handler = std::move(handler)] { reportErrors(handler); };
}
