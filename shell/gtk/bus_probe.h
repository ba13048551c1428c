// Whether a session bus answers at all, asked within a time limit on the calling thread: a bus
// that accepts the connection and never answers would otherwise hold GDBus's own calls, which
// have no limit, and the launch with them. No thread is started (the shell drops the bus's
// address from the environment when it does not answer, which is safe only while none runs).
// Header-only: the hand-over, which the launcher links with GIO alone, uses it too.
#pragma once

#include <gio/gio.h>

#include "gtk/gobject_ptr.h"

namespace shell::gtk {

enum class BusAnswer { answers, unreachable, silent };

// Opens a connection to `address`, starts the authentication (a NUL byte and a bare AUTH, which
// every bus answers with the mechanisms it offers) and waits up to `limit_ms` for the answer.
inline BusAnswer probe_session_bus(const char* address, int limit_ms) {
    GError* raw = nullptr;
    auto stream = GObjectPtr<GIOStream>::adopt(
        g_dbus_address_get_stream_sync(address, nullptr, nullptr, &raw));
    const GErrorPtr not_connected(raw);
    if (!stream) return BusAnswer::unreachable;
    // Other transports (none on a terminal) are left to GDBus.
    if (!G_IS_SOCKET_CONNECTION(stream.get())) return BusAnswer::answers;
    GSocket* socket = g_socket_connection_get_socket(G_SOCKET_CONNECTION(stream.get()));
    static constexpr char kHello[] = {'\0', 'A', 'U', 'T', 'H', '\r', '\n'};
    if (g_socket_send(socket, kHello, sizeof kHello, nullptr, &raw) != sizeof kHello) {
        const GErrorPtr not_sent(raw);
        return BusAnswer::unreachable;
    }
    const gboolean ready = g_socket_condition_timed_wait(
        socket, G_IO_IN, static_cast<gint64>(limit_ms) * 1000, nullptr, &raw);
    const GErrorPtr timed_out(raw);
    if (!ready) return BusAnswer::silent;
    char answer[64];
    const gssize got = g_socket_receive(socket, answer, sizeof answer, nullptr, &raw);
    const GErrorPtr not_read(raw);
    return got > 0 ? BusAnswer::answers : BusAnswer::unreachable;
}

// How long a launch waits for the bus before it goes on without it.
inline constexpr int kBusAnswerLimitMs = 1500;

} // namespace shell::gtk
