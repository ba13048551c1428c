#include "gtk/signals.h"

#include <csignal>
#include <glib-unix.h>

namespace shell::gtk {

QuitOnSignals::QuitOnSignals(GApplication* application) {
    constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        sources_[i] = g_unix_signal_add(kSignals[i], on_signal, application);
}

// Removing the last source gives the signal its default action back, so a signal during
// teardown still ends the process.
QuitOnSignals::~QuitOnSignals() {
    for (guint source : sources_)
        if (source) g_source_remove(source);
}

gboolean QuitOnSignals::on_signal(gpointer application) noexcept {
    g_application_quit(G_APPLICATION(application));
    return G_SOURCE_CONTINUE;
}

} // namespace shell::gtk
