// A window a page opens (window.open, a target="_blank" link, the menu's "open in new
// window"): a window of the shell, owned by the window that asked and over it, sized from the
// request, titled by its page, with page calls refused as in every view and no quick-menu bar.
// Its view is related to the opener's, so the opener can write into it, print it and close it.
// It goes with window.close(), its close box, or its owner. Main thread only.
#pragma once

#include <functional>
#include <gtk/gtk.h>
#include <memory>
#include <string>
#include <webkit2/webkit2.h>

#include "gtk/gobject_ptr.h"
#include "gtk/page_dialogs.h"
#include "shell/config.h"
#include "shell/window.h"

namespace shell::gtk {

class GtkShellApp;

class ChildWindow final : public WebviewWindow {
public:
    // Asked by a child's own view for a window of its own: made the same way, by the owner.
    using OpenChild = std::function<GtkWidget*(WebKitWebView* requester, WebKitNavigationAction*)>;

    // The view for the engine's "create"; the window shows when the engine says it is ready.
    static std::unique_ptr<ChildWindow> create(GtkShellApp& app, GtkWindow* owner,
                                               WebKitWebView* opener, const WindowConfig& config,
                                               OpenChild open_child);
    ~ChildWindow() override;
    ChildWindow(const ChildWindow&) = delete;
    ChildWindow& operator=(const ChildWindow&) = delete;

    std::string_view label() const override { return config_.label; }
    Result<void> eval(std::string_view script) override;
    Result<void> unminimize() override;
    Result<void> set_focus() override;

    bool closed() const { return closed_; }
    WebKitWebView* web_view() const { return web_view_.get(); }

private:
    ChildWindow(GtkShellApp& app, GtkWindow* owner, WindowConfig config, OpenChild open_child);
    void disconnect();

    static void on_ready_to_show(WebKitWebView* view, gpointer self) noexcept;
    static void on_close(WebKitWebView*, gpointer self) noexcept;
    static void on_title(GObject*, GParamSpec*, gpointer self) noexcept;
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) noexcept;
    static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action,
                                gpointer self) noexcept;
    static void on_destroy(GtkWidget*, gpointer self) noexcept;

    GtkShellApp& app_;
    GObjectPtr<GtkWindow> owner_;
    WindowConfig config_;
    OpenChild open_child_;
    GObjectPtr<GtkWindow> window_;
    GObjectPtr<WebKitWebView> web_view_;
    std::unique_ptr<PageDialogs> dialogs_;
    bool closed_ = false;
};

} // namespace shell::gtk
