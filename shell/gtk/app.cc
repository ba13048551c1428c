#include "gtk/app.h"

#include <exception>
#include <memory>
#include <string_view>

#include "core/log.h"
#include "core/second_launch.h"
#include "gtk/downloads.h"
#include "gtk/engine_processes.h"
#include "gtk/hand_over.h"
#include "gtk/local_scheme.h"
#include "gtk/page_calls.h"
#include "gtk/process_args.h"
#include "gtk/signals.h"
#include "gtk/web_context.h"
#include "gtk/webview_window.h"
#include "shell/hand_over.h"

namespace shell::gtk {

GtkShellApp::GtkShellApp(Context context, PageLoadHook page_load, SetupHook setup)
    : context_(std::move(context)), page_load_(std::move(page_load)), setup_(std::move(setup)),
      page_calls_(std::make_unique<PageCalls>(context_)) {
    // Non-unique until the single-instance plugin asks otherwise: without it every launch is
    // an instance of its own and never talks to the bus about our name.
    const char* id =
        context_.config.identifier.empty() ? nullptr : context_.config.identifier.c_str();
    if (id && !g_application_id_is_valid(id)) id = nullptr;
    application_ =
        GObjectPtr<GtkApplication>::adopt(gtk_application_new(id, G_APPLICATION_NON_UNIQUE));
    g_signal_connect(application_.get(), "activate", G_CALLBACK(on_activate), this);
    // How a later launch reaches this one: an action on the bus, not GLib's command line,
    // whose parsing would act on options of GLib's own (--gapplication-service).
    second_launch_action_ = GObjectPtr<GSimpleAction>::adopt(
        g_simple_action_new(kSecondLaunchAction, G_VARIANT_TYPE(kSecondLaunchType)));
    g_signal_connect(second_launch_action_.get(), "activate", G_CALLBACK(on_second_launch), this);
    g_action_map_add_action(G_ACTION_MAP(application_.get()),
                            G_ACTION(second_launch_action_.get()));
    // The window class comes from the program name, which GLib would otherwise take from the
    // command line it is no longer given.
    if (const auto args = process_arguments(); !g_get_prgname() && !args.empty()) {
        const GCharPtr name(g_path_get_basename(args.front().c_str()));
        g_set_prgname(name.get());
    }
}

GtkShellApp::~GtkShellApp() {
    clean_up();
    if (second_launch_action_)
        g_signal_handlers_disconnect_by_data(second_launch_action_.get(), this);
    if (application_) g_signal_handlers_disconnect_by_data(application_.get(), this);
}

WebviewWindow* GtkShellApp::find_window(std::string_view label) {
    for (auto& w : windows_)
        if (!w->closed() && w->label() == label) return w.get();
    return nullptr;
}

Result<bool> GtkShellApp::register_unique(SecondLaunchHandler handler) {
    if (!g_application_get_application_id(application())) return false;
    const auto flags = g_application_get_flags(application());
    g_application_set_flags(application(), GApplicationFlags(flags & ~G_APPLICATION_NON_UNIQUE));
    GError* raw = nullptr;
    if (!g_application_register(application(), nullptr, &raw)) {
        const GErrorPtr error(raw);
        // Back to an ordinary instance, or the run would ask for the name again and fail.
        g_application_set_flags(application(), flags);
        return make_error("single-instance", std::string("cannot register on the session bus: ") +
                                                 (error ? error->message : "unknown error"));
    }
    const bool remote = g_application_get_is_remote(application()) != FALSE;
    if (!remote) second_launch_ = std::move(handler);
    return remote;
}

Result<void> GtkShellApp::hand_over() {
    if (!g_application_get_is_remote(application()))
        return make_error("single-instance", "no first instance to hand over to");
    // The same message the launcher sends, on the same bus connection GApplication holds.
    auto handed = hand_over_to_running_instance(g_application_get_application_id(application()),
                                                process_arguments());
    if (!handed) return handed.error();
    if (!*handed) return make_error("single-instance", "the first instance is gone");
    return ok();
}

int GtkShellApp::run_loop() {
    const QuitOnSignals quit(application());
    // No arguments: the program has no options, and GLib's own must not act.
    return g_application_run(application(), 0, nullptr);
}

void GtkShellApp::clean_up() {
    for (auto& w : windows_) {
        if (!w->closed() && w->web_view()) webkit_web_view_stop_loading(w->web_view());
        w->end_web_process_for_good();
    }
    windows_.clear();
    web_context_.reset();
    // Nothing of ours may run on after us: the engine's processes end once the context is
    // gone, and a page stuck in a script had its process ended above.
    wait_for_engine_processes(std::chrono::seconds(2));
}

Result<WebKitWebContext*> GtkShellApp::web_context(const WindowConfig& window) {
    if (!web_context_) {
        auto made = make_web_context(context_, window);
        if (!made) return made.error();
        web_context_ = std::move(*made);
        register_local_scheme(web_context_.get(), context_);
        handle_downloads(web_context_.get());
    }
    return web_context_.get();
}

void GtkShellApp::notify_page_load(WebviewWindow& window, std::string url, bool finished) {
    if (!page_load_) return;
    try {
        page_load_(window, PageLoadEvent{std::move(url), finished ? PageLoadPhase::finished
                                                                  : PageLoadPhase::started});
    } catch (const std::exception& e) {
        core::log_printf(core::LogLevel::error, "page-load hook failed: %s", e.what());
    } catch (...) {
        core::log_line(core::LogLevel::error, "page-load hook failed");
    }
}

void GtkShellApp::on_activate(GApplication*, gpointer self) noexcept {
    try {
        static_cast<GtkShellApp*>(self)->ready();
    } catch (const std::exception& e) {
        core::log_printf(core::LogLevel::error, "start-up failed: %s", e.what());
    } catch (...) {
        core::log_line(core::LogLevel::error, "start-up failed");
    }
}

// A later launch of the program, handed over by the bus. The parameter's type was checked
// by GLib against the action's before it got here; its bytes are anyone's on the bus.
void GtkShellApp::on_second_launch(GSimpleAction*, GVariant* parameter, gpointer self) noexcept {
    auto* app = static_cast<GtkShellApp*>(self);
    if (!app->second_launch_ || !parameter) return;
    try {
        auto launch = read_hand_over(parameter);
        if (!launch.fault.empty()) core::log_line(core::LogLevel::warning, launch.fault);
        app->second_launch_(*app, std::move(launch.args), std::move(launch.cwd));
    } catch (const std::exception& e) {
        core::log_printf(core::LogLevel::error, "second-launch handler failed: %s", e.what());
    } catch (...) {
        core::log_line(core::LogLevel::error, "second-launch handler failed");
    }
}

void GtkShellApp::fail(std::string_view message) {
    // The web processes of the windows made so far end with us.
    clean_up();
    fatal(message);
}

void GtkShellApp::ready() {
    if (ready_done_) return;
    ready_done_ = true;
    for (const auto& config : context_.config.windows) {
        if (!config.create) continue;
        auto window = GtkWebviewWindow::create(*this, config);
        if (!window) fail("Failed to setup app: " + window.error().message);
        windows_.push_back(std::move(*window));
    }
    if (setup_) {
        auto done = setup_(*this);
        if (!done) fail("Failed to setup app: " + done.error().message);
    }
}

} // namespace shell::gtk
