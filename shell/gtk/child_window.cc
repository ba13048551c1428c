/*
 * Shows a window that a page opened as a GTK toplevel around a WebKit view related to the
 * opener's. create builds both but leaves the window hidden; WebKit's signals drive the rest, with
 * ready-to-show sizing and showing it. Closing goes through GTK's destroy signal, where on_destroy
 * sets closed_, and from then on eval, unminimize and set_focus return errors. The app is held by
 * reference and has to outlive the object.
 */
#include "gtk/child_window.h"

#include <optional>

#include "core/log.h"
#include "core/new_window.h"
#include "gtk/app.h"
#include "gtk/page_calls.h"

namespace shell::gtk {

// Takes its own reference to the owner because on_ready_to_show and on_title read its size and
// title after create has returned.
ChildWindow::ChildWindow(GtkShellApp& app, GtkWindow* owner, WindowConfig config,
                         OpenChild open_child)
    : app_(app), owner_(GObjectPtr<GtkWindow>::ref(owner)), config_(std::move(config)),
      open_child_(std::move(open_child)) {}

// Handlers go before the window does: otherwise gtk_widget_destroy would call on_destroy on an
// object that is being torn down. With closed_ set, the window was destroyed already.
ChildWindow::~ChildWindow() {
    dialogs_.reset();
    disconnect();
    if (window_ && !closed_) gtk_widget_destroy(GTK_WIDGET(window_.get()));
}

std::unique_ptr<ChildWindow> ChildWindow::create(GtkShellApp& app, GtkWindow* owner,
                                                 WebKitWebView* opener, const WindowConfig& config,
                                                 OpenChild open_child) {
    std::unique_ptr<ChildWindow> child(new ChildWindow(app, owner, config, std::move(open_child)));
    // Its own content manager, so its page calls are answered for its own address; the
    // related view shares the opener's web process, settings and session.
    auto content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    child->web_view_ = GObjectPtr<WebKitWebView>::ref(
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener,
                                     "user-content-manager", content.get(), nullptr)));
    app.page_calls().attach(content.get(), child->web_view_.get(), child->config_);
    // The handlers keep this raw address, so the object must not move; handing on the unique_ptr
    // leaves it in place.
    auto* self = child.get();
    g_signal_connect(self->web_view_.get(), "ready-to-show", G_CALLBACK(on_ready_to_show), self);
    g_signal_connect(self->web_view_.get(), "close", G_CALLBACK(on_close), self);
    g_signal_connect(self->web_view_.get(), "notify::title", G_CALLBACK(on_title), self);
    g_signal_connect(self->web_view_.get(), "load-changed", G_CALLBACK(on_load_changed), self);
    g_signal_connect(self->web_view_.get(), "create", G_CALLBACK(on_create), self);
    self->dialogs_ = std::make_unique<PageDialogs>(self->web_view_.get(), PageDialogs::Listener{});

    // GTK drops its own reference to a toplevel when it is destroyed; the one taken here keeps the
    // pointer valid after that.
    self->window_ = GObjectPtr<GtkWindow>::ref(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
    GtkWindow* w = self->window_.get();
    gtk_window_set_transient_for(w, owner);
    // An owner that is destroyed takes this window along, which reaches on_destroy like any other
    // close.
    gtk_window_set_destroy_with_parent(w, TRUE);
    gtk_window_set_title(w, gtk_window_get_title(owner));
    gtk_window_set_icon(w, gtk_window_get_icon(owner));
    g_signal_connect(w, "destroy", G_CALLBACK(on_destroy), self);
    gtk_container_add(GTK_CONTAINER(w), GTK_WIDGET(self->web_view_.get()));
    return child;
}

// Matches handlers by their data pointer, so it removes those create connected with self. The null
// checks cover a create that threw before the window was made.
void ChildWindow::disconnect() {
    if (web_view_) g_signal_handlers_disconnect_by_data(web_view_.get(), this);
    if (window_) g_signal_handlers_disconnect_by_data(window_.get(), this);
}

Result<void> ChildWindow::eval(std::string_view script) {
    if (closed_) return make_error("webview", "the window is closed");
    // The length is passed, so the script needs no terminating zero. With no callback, ok() means
    // the script was handed to WebKit, not that it ran without error.
    webkit_web_view_evaluate_javascript(web_view_.get(), script.data(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    return ok();
}

Result<void> ChildWindow::unminimize() {
    if (closed_) return make_error("window", "the window is closed");
    gtk_window_deiconify(window_.get());
    return ok();
}

Result<void> ChildWindow::set_focus() {
    if (closed_) return make_error("window", "the window is closed");
    gtk_window_present(window_.get());
    return ok();
}

void ChildWindow::on_ready_to_show(WebKitWebView* view, gpointer self) noexcept {
    auto* child = static_cast<ChildWindow*>(self);
    try {
        GdkRectangle asked{};
        webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(view), &asked);
        int owner_width = 0, owner_height = 0;
        gtk_window_get_size(child->owner_.get(), &owner_width, &owner_height);
        // A width or height of 0 counts as not asked for: 800x0 passes 800 and nullopt, along with
        // the owner's current size.
        const auto size = core::new_window_size(
            asked.width > 0 ? std::optional<int>(asked.width) : std::nullopt,
            asked.height > 0 ? std::optional<int>(asked.height) : std::nullopt,
            {owner_width, owner_height});
        gtk_window_set_default_size(child->window_.get(), size.width, size.height);
        gtk_window_set_position(child->window_.get(), GTK_WIN_POS_CENTER_ON_PARENT);
        core::log_printf(core::LogLevel::info,
                         "window: the page opens a window of %dx%d (asked for %dx%d)", size.width,
                         size.height, asked.width, asked.height);
        gtk_widget_show_all(GTK_WIDGET(child->window_.get()));
        gtk_window_present(child->window_.get());
    } catch (...) {
        // The handler is noexcept, so an exception that got out would end the process.
        core::log_line(core::LogLevel::error, "new window failed");
    }
}

// window.close() from the page or its opener.
void ChildWindow::on_close(WebKitWebView*, gpointer self) noexcept {
    auto* child = static_cast<ChildWindow*>(self);
    if (!child->closed_) gtk_widget_destroy(GTK_WIDGET(child->window_.get()));
}

void ChildWindow::on_title(GObject*, GParamSpec*, gpointer self) noexcept {
    auto* child = static_cast<ChildWindow*>(self);
    try {
        const gchar* title = webkit_web_view_get_title(child->web_view_.get());
        const auto text = core::new_window_title(title ? title : "",
                                                 gtk_window_get_title(child->owner_.get())
                                                     ? gtk_window_get_title(child->owner_.get())
                                                     : "");
        gtk_window_set_title(child->window_.get(), text.c_str());
    } catch (...) {
        core::log_line(core::LogLevel::error, "new window title failed");
    }
}

void ChildWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event,
                                  gpointer self) noexcept {
    // Started and redirected events are dropped. Committed is passed on with finished false, so
    // the app reports it as the started phase.
    if (event != WEBKIT_LOAD_COMMITTED && event != WEBKIT_LOAD_FINISHED) return;
    try {
        const gchar* uri = webkit_web_view_get_uri(view);
        static_cast<ChildWindow*>(self)->app_.notify_page_load(
            *static_cast<ChildWindow*>(self), uri ? uri : "", event == WEBKIT_LOAD_FINISHED);
    } catch (...) {
        core::log_line(core::LogLevel::error, "page-load notification failed");
    }
}

GtkWidget* ChildWindow::on_create(WebKitWebView* view, WebKitNavigationAction* action,
                                  gpointer self) noexcept {
    try {
        return static_cast<ChildWindow*>(self)->open_child_(view, action);
    } catch (...) {
        core::log_line(core::LogLevel::error, "new window failed");
    }
    // Null tells WebKit that no window is opened, so a failure costs the page its new window and
    // nothing more.
    return nullptr;
}

void ChildWindow::on_destroy(GtkWidget*, gpointer self) noexcept {
    auto* child = static_cast<ChildWindow*>(self);
    // The view shares its web process with the opener's: it is not ended here.
    child->closed_ = true;
    // The object can outlive its window, so dialogs and handlers are let go here; the destructor
    // repeats both steps and then finds nothing to do.
    child->dialogs_.reset();
    child->disconnect();
}

} // namespace shell::gtk
