#include "shell/builder.h"

#include <X11/Xlib.h>
#include <cstdlib>
#include <glib.h>
#include <memory>
#include <string>

#include "gtk/app.h"
#include "gtk/engine_processes.h"
#include "gtk/log.h"
#include "gtk/web_context.h"

namespace shell {
namespace {

// GTK itself is initialised only once this launch knows it is the first instance: opening a
// display through GDK creates a (hidden) window, and a second launch must not create any.
// A plain X connection tells early and plainly whether there is a display to open.
Result<void> check_display() {
    const char* wayland = g_getenv("WAYLAND_DISPLAY");
    if (wayland && *wayland) return ok();
    if (Display* display = XOpenDisplay(nullptr)) {
        XCloseDisplay(display);
        return ok();
    }
    const char* name = g_getenv("DISPLAY");
    return make_error("display", std::string("cannot open display: ") +
                                     (name && *name ? name : "(DISPLAY is not set)"));
}

} // namespace

Result<void> Builder::run(Context context) {
    // First of all: it changes the environment, which is safe only while no other thread runs.
    gtk::forget_unreachable_session_bus();
    gtk::open_log(context);
    gtk::adopt_orphaned_descendants();
    if (auto display = check_display(); !display) return display.error();

    auto app = std::make_unique<gtk::GtkShellApp>(std::move(context), std::move(parts_.page_load),
                                                  std::move(parts_.setup));
    for (auto& plugin : parts_.plugins) {
        if (auto done = plugin->initialize(*app); !done)
            return make_error(done.error().code,
                              std::string(plugin->name()) + ": " + done.error().message);
    }
    // Past the single-instance plugin: a second launch that handed over never gets here.
    gtk::log_start(app->context());

    const int status = app->run_loop();

    for (auto& plugin : parts_.plugins)
        plugin->on_exit(*app);
    app->clean_up();
    parts_.plugins.clear();
    app.reset();
    std::exit(status);
}

} // namespace shell
