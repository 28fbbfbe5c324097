// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/proplist.h>
#include <pulse/rtclock.h>
#include <pulse/sample.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <QString>

// The functions of libpulse the sound output calls, without their "pa_" prefix.
#define SPINDECK_PULSE_FUNCTIONS(F)                                                                \
    F(channel_map_init_stereo)                                                                     \
    F(context_connect)                                                                             \
    F(context_disconnect)                                                                          \
    F(context_errno)                                                                               \
    F(context_get_state)                                                                           \
    F(context_new_with_proplist)                                                                   \
    F(context_rttime_new)                                                                          \
    F(context_set_state_callback)                                                                  \
    F(context_unref)                                                                               \
    F(operation_unref)                                                                             \
    F(proplist_free)                                                                               \
    F(proplist_new)                                                                                \
    F(proplist_sets)                                                                               \
    F(rtclock_now)                                                                                 \
    F(stream_connect_playback)                                                                     \
    F(stream_cork)                                                                                 \
    F(stream_disconnect)                                                                           \
    F(stream_flush)                                                                                \
    F(stream_get_buffer_attr)                                                                      \
    F(stream_get_context)                                                                          \
    F(stream_get_state)                                                                            \
    F(stream_get_time)                                                                             \
    F(stream_new_with_proplist)                                                                    \
    F(stream_proplist_update)                                                                      \
    F(stream_set_state_callback)                                                                   \
    F(stream_set_write_callback)                                                                   \
    F(stream_unref)                                                                                \
    F(stream_writable_size)                                                                        \
    F(stream_write)                                                                                \
    F(strerror)                                                                                    \
    F(threaded_mainloop_free)                                                                      \
    F(threaded_mainloop_get_api)                                                                   \
    F(threaded_mainloop_lock)                                                                      \
    F(threaded_mainloop_new)                                                                       \
    F(threaded_mainloop_start)                                                                     \
    F(threaded_mainloop_stop)                                                                      \
    F(threaded_mainloop_unlock)                                                                    \
    F(usec_to_bytes)

/// libpulse, opened when the player first plays rather than when the program starts. The
/// library brings ten more (libsndfile and the codecs behind it) that the player never calls:
/// linked, they cost every start a few milliseconds and an idle player a megabyte, for a sound
/// server that a player opened to look at a disc never needs.
///
/// Opened once and kept for the program's life; its functions are members named without the
/// "pa_" prefix: `PulseLibrary::get().stream_write(...)`.
class PulseLibrary
{
public:
    /// The library, opened by the first call (on any thread); nullptr, with the reason in
    /// `error`, when it cannot be, then and on every later call.
    static const PulseLibrary *open(QString *error);
    /// The library, once open() has returned it.
    static const PulseLibrary &get();

// NOLINTNEXTLINE(bugprone-macro-parentheses): a member's name cannot stand in parentheses
#define SPINDECK_PULSE_MEMBER(name) decltype(&::pa_##name) name = nullptr;
    SPINDECK_PULSE_FUNCTIONS(SPINDECK_PULSE_MEMBER)
#undef SPINDECK_PULSE_MEMBER

private:
    PulseLibrary() = default;
    static const PulseLibrary *load(QString *error);
};
