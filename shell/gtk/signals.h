// Ends the event loop on SIGTERM, SIGINT and SIGHUP, so a stop from the session or a service
// manager takes the normal exit path: plugins are told, the web view is torn down and the
// profile is written out. Installed for the lifetime of the object; main thread only.
#pragma once

#include <array>
#include <gio/gio.h>

namespace shell::gtk {

class QuitOnSignals {
public:
    explicit QuitOnSignals(GApplication* application);
    ~QuitOnSignals();
    QuitOnSignals(const QuitOnSignals&) = delete;
    QuitOnSignals& operator=(const QuitOnSignals&) = delete;

private:
    static gboolean on_signal(gpointer application) noexcept;

    std::array<guint, 3> sources_{};
};

} // namespace shell::gtk
