#include "gtk/app.h"

#include <cstdio>
#include <exception>
#include <memory>

#include "gtk/local_scheme.h"
#include "gtk/page_calls.h"
#include "gtk/process_args.h"
#include "gtk/signals.h"
#include "gtk/web_context.h"
#include "gtk/webview_window.h"

namespace shell::gtk {

GtkShellApp::GtkShellApp(Context context, PageLoadHook page_load, SetupHook setup)
    : context_(std::move(context)), page_load_(std::move(page_load)), setup_(std::move(setup)),
      page_calls_(std::make_unique<PageCalls>(context_)) {
    // Non-unique until the single-instance plugin asks otherwise: without it every launch is
    // an instance of its own and never talks to the bus about our name.
    const char* id =
        context_.config.identifier.empty() ? nullptr : context_.config.identifier.c_str();
    if (id && !g_application_id_is_valid(id)) id = nullptr;
    application_ = GObjectPtr<GtkApplication>::adopt(gtk_application_new(
        id, GApplicationFlags(G_APPLICATION_HANDLES_COMMAND_LINE | G_APPLICATION_NON_UNIQUE)));
    g_signal_connect(application_.get(), "command-line", G_CALLBACK(on_command_line), this);
}

GtkShellApp::~GtkShellApp() {
    clean_up();
    if (application_) g_signal_handlers_disconnect_by_data(application_.get(), this);
}

WebviewWindow* GtkShellApp::find_window(std::string_view label) {
    for (auto& w : windows_)
        if (!w->closed() && w->label() == label) return w.get();
    return nullptr;
}

Result<bool> GtkShellApp::register_unique(SecondLaunchHandler handler) {
    if (!g_application_get_application_id(application())) return false;
    second_launch_ = std::move(handler);
    auto flags = g_application_get_flags(application());
    g_application_set_flags(application(), GApplicationFlags(flags & ~G_APPLICATION_NON_UNIQUE));
    GError* raw = nullptr;
    if (!g_application_register(application(), nullptr, &raw)) {
        GErrorPtr error(raw);
        return make_error("single-instance", std::string("cannot register on the session bus: ") +
                                                 (error ? error->message : "unknown error"));
    }
    return g_application_get_is_remote(application()) != FALSE;
}

int GtkShellApp::run_loop() {
    auto args = process_arguments();
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const QuitOnSignals quit(application());
    return g_application_run(application(), static_cast<int>(args.size()), argv.data());
}

void GtkShellApp::clean_up() {
    for (auto& w : windows_) {
        if (!w->closed() && w->web_view()) webkit_web_view_stop_loading(w->web_view());
    }
    windows_.clear();
    web_context_.reset();
}

Result<WebKitWebContext*> GtkShellApp::web_context() {
    if (!web_context_) {
        auto made = make_web_context(context_);
        if (!made) return made.error();
        web_context_ = std::move(*made);
        register_local_scheme(web_context_.get(), context_);
    }
    return web_context_.get();
}

void GtkShellApp::notify_page_load(GtkWebviewWindow& window, std::string url, bool finished) {
    if (!page_load_) return;
    try {
        page_load_(window, PageLoadEvent{std::move(url), finished ? PageLoadPhase::finished
                                                                  : PageLoadPhase::started});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "page-load hook failed: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "page-load hook failed\n");
    }
}

int GtkShellApp::on_command_line(GApplication*, GApplicationCommandLine* line,
                                 gpointer self) noexcept {
    try {
        return static_cast<GtkShellApp*>(self)->handle_command_line(line);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "command-line handler failed: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "command-line handler failed\n");
    }
    return 0;
}

int GtkShellApp::handle_command_line(GApplicationCommandLine* line) {
    if (!g_application_command_line_get_is_remote(line)) {
        ready();
        return 0;
    }
    // A later launch of the program, handed over by the bus.
    if (!second_launch_) return 0;
    std::vector<std::string> args;
    int argc = 0;
    const GStrvPtr argv(g_application_command_line_get_arguments(line, &argc));
    for (int i = 0; i < argc; ++i)
        args.emplace_back(argv.get()[i] ? argv.get()[i] : "");
    const gchar* cwd = g_application_command_line_get_cwd(line);
    second_launch_(*this, std::move(args), cwd ? cwd : "");
    return 0;
}

void GtkShellApp::ready() {
    if (ready_done_) return;
    ready_done_ = true;
    for (const auto& config : context_.config.windows) {
        if (!config.create) continue;
        auto window = GtkWebviewWindow::create(*this, config);
        if (!window) fatal("Failed to setup app: " + window.error().message);
        windows_.push_back(std::move(*window));
    }
    if (setup_) {
        auto done = setup_(*this);
        if (!done) fatal("Failed to setup app: " + done.error().message);
    }
}

} // namespace shell::gtk
