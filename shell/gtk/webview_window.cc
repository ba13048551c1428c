#include "gtk/webview_window.h"

#include <exception>
#include <gdk/gdkx.h>

#include "core/addresses.h"
#include "core/log.h"
#include "core/navigation.h"
#include "gtk/app.h"
#include "gtk/page_calls.h"

namespace shell::gtk {
namespace {

void set_icon(GtkWindow* window, const Icon& icon) {
    const auto stride = static_cast<std::size_t>(icon.width) * 4;
    if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != stride * icon.height) return;
    // The pixels are compiled in and live as long as the process, so no copy.
    GBytesPtr bytes(g_bytes_new_static(icon.rgba.data(), icon.rgba.size()));
    auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
        bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
        static_cast<int>(icon.height), static_cast<int>(stride)));
    gtk_window_set_icon(window, pixbuf.get());
}

} // namespace

GtkWebviewWindow::GtkWebviewWindow(GtkShellApp& app, std::string label)
    : app_(app), label_(std::move(label)) {}

GtkWebviewWindow::~GtkWebviewWindow() {
    if (close_timer_) g_source_remove(std::exchange(close_timer_, 0));
    children_.clear();
    dialogs_.reset();
    disconnect();
    if (window_ && !closed_) gtk_widget_destroy(GTK_WIDGET(window_.get()));
}

Result<std::unique_ptr<GtkWebviewWindow>> GtkWebviewWindow::create(GtkShellApp& app,
                                                                   const WindowConfig& config) {
    std::unique_ptr<GtkWebviewWindow> window(new GtkWebviewWindow(app, config.label));
    if (auto built = window->build(config); !built) return built.error();
    return window;
}

Result<void> GtkWebviewWindow::build(const WindowConfig& config) {
    if (config.url.kind == WindowUrl::Kind::external && config.url.parsed.scheme.empty())
        return make_error("config", "window " + label_ + " has no valid address");
    auto web_context = app_.web_context(config);
    if (!web_context) return web_context.error();
    child_config_ = config;

    // The first navigation starts the web process, whose start is most of the cold start: it
    // is issued first, and the window is built while that process comes up.
    if (auto made = create_web_view(config); !made) return made.error();
    webkit_web_view_load_uri(
        web_view_.get(),
        core::window_addresses(config, core::LocalOrigin::custom_scheme).home.c_str());

    window_ = GObjectPtr<GtkWindow>::ref(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
    gtk_application_add_window(GTK_APPLICATION(app_.application()), window_.get());
    g_signal_connect(window_.get(), "destroy", G_CALLBACK(on_destroy), this);
    g_signal_connect(window_.get(), "delete-event", G_CALLBACK(on_delete), this);
    apply_window_settings(config);
    gtk_container_add(GTK_CONTAINER(window_.get()), GTK_WIDGET(web_view_.get()));

    // Keys go to the page (and the engine's own shortcuts) without a click first.
    gtk_widget_grab_focus(GTK_WIDGET(web_view_.get()));
    if (config.visible) {
        gtk_widget_show_all(GTK_WIDGET(window_.get()));
        if (config.focus) gtk_window_present(window_.get());
    }
    return ok();
}

void GtkWebviewWindow::apply_window_settings(const WindowConfig& config) {
    GtkWindow* w = window_.get();
    gtk_window_set_title(w, config.title.c_str());
    gtk_window_set_default_size(w, static_cast<int>(config.width), static_cast<int>(config.height));
    if (config.min_width || config.min_height) {
        GdkGeometry hints{};
        hints.min_width = static_cast<int>(config.min_width.value_or(0));
        hints.min_height = static_cast<int>(config.min_height.value_or(0));
        gtk_window_set_geometry_hints(w, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    if (config.center)
        gtk_window_set_position(w, GTK_WIN_POS_CENTER);
    else if (config.x && config.y)
        gtk_window_move(w, static_cast<int>(*config.x), static_cast<int>(*config.y));
    gtk_window_set_resizable(w, config.resizable);
    gtk_window_set_decorated(w, config.decorations);
    gtk_window_set_deletable(w, config.closable);
    gtk_window_set_keep_above(w, config.always_on_top);
    gtk_window_set_keep_below(w, config.always_on_bottom);
    gtk_window_set_skip_taskbar_hint(w, config.skip_taskbar);
    gtk_window_set_accept_focus(w, config.focusable);
    if (config.maximized) gtk_window_maximize(w);
    if (config.fullscreen) gtk_window_fullscreen(w);
    set_icon(w, app_.context().default_window_icon);
}

// The one place a web view is made and wired.
Result<void> GtkWebviewWindow::create_web_view(const WindowConfig& config) {
    auto web_context = app_.web_context(config);
    if (!web_context) return web_context.error();

    auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
    webkit_settings_set_enable_developer_extras(settings.get(), config.devtools.value_or(true));
    webkit_settings_set_enable_javascript(settings.get(), !config.javascript_disabled);
    if (config.user_agent)
        webkit_settings_set_user_agent(settings.get(), config.user_agent->c_str());
    // Point-of-sale terminals often have weak or no GPUs, where compositing runs through software
    // GL: measured here it cost about 100 ms at start-up and 80-100 MiB of memory for no visible
    // gain, so pages are drawn without it.
    webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // A ticket is often printed from a timer or a server's answer, long after the click: the
    // window it opens is the shell's own, not a popup to block.
    webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), TRUE);

    auto content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());

    web_view_ = GObjectPtr<WebKitWebView>::ref(WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", *web_context, "settings", settings.get(),
                     "user-content-manager", content.get(), nullptr)));
    app_.page_calls().attach(content.get(), web_view_.get(), config);
    keep_zoom_ = !config.zoom_hotkeys_enabled;
    g_signal_connect(web_view_.get(), "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(web_view_.get(), "notify::zoom-level", G_CALLBACK(on_zoom_changed), this);
    g_signal_connect(web_view_.get(), "decide-policy", G_CALLBACK(on_decide_policy), this);
    if (config.devtools.value_or(true))
        g_signal_connect(web_view_.get(), "key-press-event", G_CALLBACK(on_key_press), this);
    recovery_ = std::make_unique<WebViewRecovery>(web_view_.get(), config,
                                                  app_.context().config.texts.hung_page);
    dialogs_ = std::make_unique<PageDialogs>(
        web_view_.get(),
        PageDialogs::Listener{
            .shown =
                [this](bool leave) {
                    if (recovery_) recovery_->dialog_shown();
                    if (leave) take_steps(closing_.leave_question_shown());
                },
            .closed = [this](bool leave, bool confirmed) { on_dialog_closed(leave, confirmed); }});
    g_signal_connect(web_view_.get(), "create", G_CALLBACK(on_create), this);
    g_signal_connect(web_view_.get(), "close", G_CALLBACK(on_page_closes), this);
    // Drops from outside go nowhere: no page listens for them, and the engine would show the
    // file or follow the address in place of the operator's page. Drags inside the page stay.
    if (config.drag_drop_enabled) {
        g_signal_connect(web_view_.get(), "drag-motion", G_CALLBACK(on_drag_motion), nullptr);
        g_signal_connect(web_view_.get(), "drag-drop", G_CALLBACK(on_drag_drop), nullptr);
    }
    return ok();
}

void GtkWebviewWindow::disconnect() {
    if (web_view_) g_signal_handlers_disconnect_by_data(web_view_.get(), this);
    if (window_) g_signal_handlers_disconnect_by_data(window_.get(), this);
}

Result<void> GtkWebviewWindow::eval(std::string_view script) {
    if (closed_ || !web_view_) return make_error("webview", "the window is closed");
    webkit_web_view_evaluate_javascript(web_view_.get(), script.data(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    return ok();
}

Result<void> GtkWebviewWindow::unminimize() {
    if (closed_) return make_error("window", "the window is closed");
    gtk_window_deiconify(window_.get());
    return ok();
}

Result<void> GtkWebviewWindow::set_focus() {
    if (closed_) return make_error("window", "the window is closed");
    // A real timestamp: with none, window managers may treat it as focus stealing.
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_.get()));
    const guint32 now =
        gdk && GDK_IS_X11_WINDOW(gdk) ? gdk_x11_get_server_time(gdk) : GDK_CURRENT_TIME;
    gtk_window_present_with_time(window_.get(), now);
    return ok();
}

void GtkWebviewWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event,
                                       gpointer self) noexcept {
    // Committed, not started: a script evaluated at started would still run in the old document.
    if (event != WEBKIT_LOAD_COMMITTED && event != WEBKIT_LOAD_FINISHED) return;
    try {
        const gchar* uri = webkit_web_view_get_uri(view);
        static_cast<GtkWebviewWindow*>(self)->app_.notify_page_load(
            *static_cast<GtkWebviewWindow*>(self), uri ? uri : "", event == WEBKIT_LOAD_FINISHED);
    } catch (...) {
        core::log_line(core::LogLevel::error, "page-load notification failed");
    }
}

// A scheme the web view cannot show is refused before the navigation starts, so the document
// (and what the operator typed into it) stays, and the engine's error page never comes.
gboolean GtkWebviewWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                            WebKitPolicyDecisionType type, gpointer) noexcept {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    try {
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        const gchar* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
        const auto refused = core::refused_scheme(uri ? uri : "", core::LocalOrigin::custom_scheme);
        if (!refused) return FALSE;
        core::log_line(core::LogLevel::warning, core::refused_scheme_line(*refused));
        webkit_policy_decision_ignore(decision);
        return TRUE;
    } catch (...) {
        core::log_line(core::LogLevel::error, "navigation check failed");
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
}

// WebKitGTK leaves the inspector's shortcut to its host: Ctrl+Shift+I and F12, as in the
// other engines.
gboolean GtkWebviewWindow::on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer) noexcept {
    const auto mods = event->state & gtk_accelerator_get_default_mod_mask();
    const bool ctrl_shift_i = mods == (GDK_CONTROL_MASK | GDK_SHIFT_MASK) &&
                              (event->keyval == GDK_KEY_I || event->keyval == GDK_KEY_i);
    const bool f12 = mods == 0 && event->keyval == GDK_KEY_F12;
    if (!ctrl_shift_i && !f12) return FALSE;
    webkit_web_inspector_show(webkit_web_view_get_inspector(WEBKIT_WEB_VIEW(widget)));
    return TRUE;
}

void GtkWebviewWindow::on_zoom_changed(GObject* view, GParamSpec*, gpointer self) noexcept {
    auto* window = static_cast<GtkWebviewWindow*>(self);
    if (!window->keep_zoom_) return;
    auto* web_view = WEBKIT_WEB_VIEW(view);
    if (webkit_web_view_get_zoom_level(web_view) != 1.0)
        webkit_web_view_set_zoom_level(web_view, 1.0);
}

void GtkWebviewWindow::end_web_process_for_good() {
    if (!web_view_) return;
    // Recovery first: an ended process is not one to bring back.
    recovery_.reset();
    // The engine crashes disposing of a view whose process was ended under an open inspector.
    webkit_web_inspector_close(webkit_web_view_get_inspector(web_view_.get()));
    webkit_web_view_terminate_web_process(web_view_.get());
}

void GtkWebviewWindow::on_destroy(GtkWidget*, gpointer self) noexcept {
    auto* window = static_cast<GtkWebviewWindow*>(self);
    // Its children never outlive it.
    window->children_.clear();
    window->dialogs_.reset();
    if (window->close_timer_) g_source_remove(std::exchange(window->close_timer_, 0));
    // Before the view goes with the window: a page stuck in a script would never hear that
    // its view is gone, and its process would run on after ours.
    window->end_web_process_for_good();
    window->closed_ = true;
    window->disconnect();
}

// --- windows the page opens ---

GtkWidget* GtkWebviewWindow::open_child(WebKitWebView* requester, WebKitNavigationAction*) {
    if (closed_) return nullptr;
    std::erase_if(children_, [](const auto& c) { return c->closed(); });
    WindowConfig config = child_config_;
    config.label = label_ + "-" + std::to_string(++children_made_);
    auto child = ChildWindow::create(
        app_, window_.get(), requester, config,
        [this](WebKitWebView* from, WebKitNavigationAction* a) { return open_child(from, a); });
    GtkWidget* view = GTK_WIDGET(child->web_view());
    children_.push_back(std::move(child));
    return view;
}

GtkWidget* GtkWebviewWindow::on_create(WebKitWebView* view, WebKitNavigationAction* action,
                                       gpointer self) noexcept {
    try {
        return static_cast<GtkWebviewWindow*>(self)->open_child(view, action);
    } catch (...) {
        core::log_line(core::LogLevel::error, "new window failed");
    }
    return nullptr;
}

// --- closing with the page's say ---

void GtkWebviewWindow::take_steps(const core::closing::Steps& steps) {
    using Kind = core::closing::Step::Kind;
    for (const auto& step : steps) {
        switch (step.kind) {
        case Kind::log:
            core::log_line(core::LogLevel::info, step.text);
            break;
        case Kind::ask_page:
            // The engine runs beforeunload; "close" follows when the page lets the view go.
            webkit_web_view_try_close(web_view_.get());
            break;
        case Kind::start_timer:
            if (close_timer_) g_source_remove(close_timer_);
            close_timer_ = g_timeout_add_seconds(
                static_cast<guint>(core::closing::kPageAnswerPatience.count()), on_close_timer,
                this);
            break;
        case Kind::stop_timer:
            if (close_timer_) g_source_remove(std::exchange(close_timer_, 0));
            break;
        case Kind::close_window:
            if (!closed_) gtk_widget_destroy(GTK_WIDGET(window_.get()));
            return; // nothing of this window runs after it
        }
    }
}

void GtkWebviewWindow::on_dialog_closed(bool leave_question, bool confirmed) {
    if (recovery_) recovery_->dialog_closed();
    if (!leave_question) return;
    take_steps(confirmed ? closing_.operator_leaves() : closing_.operator_stays());
}

gboolean GtkWebviewWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) noexcept {
    auto* window = static_cast<GtkWebviewWindow*>(self);
    try {
        window->take_steps(window->closing_.operator_closes());
    } catch (...) {
        core::log_line(core::LogLevel::error, "close failed; closing the window");
        return FALSE;
    }
    return TRUE;
}

void GtkWebviewWindow::on_page_closes(WebKitWebView*, gpointer self) noexcept {
    auto* window = static_cast<GtkWebviewWindow*>(self);
    try {
        window->take_steps(window->closing_.page_lets_go());
    } catch (...) {
        core::log_line(core::LogLevel::error, "close failed");
    }
}

gboolean GtkWebviewWindow::on_close_timer(gpointer self) noexcept {
    auto* window = static_cast<GtkWebviewWindow*>(self);
    window->close_timer_ = 0;
    try {
        window->take_steps(window->closing_.timer_fired());
    } catch (...) {
        core::log_line(core::LogLevel::error, "close failed");
    }
    return G_SOURCE_REMOVE;
}

// --- drops ---

// A drag from another program has no source widget in this process.
gboolean GtkWebviewWindow::on_drag_motion(GtkWidget*, GdkDragContext* context, gint, gint,
                                          guint time, gpointer) noexcept {
    if (gtk_drag_get_source_widget(context)) return FALSE;
    // Once per drag, not per motion.
    if (!g_object_get_data(G_OBJECT(context), "zv-refused")) {
        g_object_set_data(G_OBJECT(context), "zv-refused", GINT_TO_POINTER(1));
        core::log_line(core::LogLevel::info, "drop: a drag from outside the window is refused");
    }
    gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
    return TRUE;
}

gboolean GtkWebviewWindow::on_drag_drop(GtkWidget*, GdkDragContext* context, gint, gint, guint time,
                                        gpointer) noexcept {
    if (gtk_drag_get_source_widget(context)) return FALSE;
    core::log_line(core::LogLevel::info, "drop: a drop from outside the window is ignored");
    gtk_drag_finish(context, FALSE, FALSE, time);
    return TRUE;
}

} // namespace shell::gtk
