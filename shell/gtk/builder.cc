#include "shell/builder.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <memory>

#include "gtk/app.h"

namespace shell {

Result<void> Builder::run(Context context) {
    // Checked here so a missing display is a clear error, not GTK ending the process.
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* display = g_getenv("DISPLAY");
        return make_error("display", std::string("cannot open display: ") +
                                         (display && *display ? display : "(none set)"));
    }

    auto app = std::make_unique<gtk::GtkShellApp>(std::move(context), std::move(parts_.page_load),
                                                  std::move(parts_.setup));
    for (auto& plugin : parts_.plugins) {
        if (auto done = plugin->initialize(*app); !done)
            return make_error(done.error().code,
                              std::string(plugin->name()) + ": " + done.error().message);
    }

    const int status = app->run_loop();

    for (auto& plugin : parts_.plugins) plugin->on_exit(*app);
    app->clean_up();
    parts_.plugins.clear();
    app.reset();
    std::exit(status);
}

} // namespace shell
