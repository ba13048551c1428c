// A GtkWindow holding one WebKitWebView, as configured by a window record. The window and
// its web view are made in one place (create) so later recovery logic has one spot to hook.
// Main thread only.
#pragma once

#include <gtk/gtk.h>
#include <memory>
#include <string>
#include <vector>
#include <webkit2/webkit2.h>

#include "core/closing.h"
#include "gtk/child_window.h"
#include "gtk/gobject_ptr.h"
#include "gtk/page_dialogs.h"
#include "gtk/recovery.h"
#include "shell/config.h"
#include "shell/window.h"

namespace shell::gtk {

class GtkShellApp;

class GtkWebviewWindow final : public WebviewWindow {
public:
    static Result<std::unique_ptr<GtkWebviewWindow>> create(GtkShellApp& app,
                                                            const WindowConfig& config);
    ~GtkWebviewWindow() override;
    GtkWebviewWindow(const GtkWebviewWindow&) = delete;
    GtkWebviewWindow& operator=(const GtkWebviewWindow&) = delete;

    std::string_view label() const override { return label_; }
    Result<void> eval(std::string_view script) override;
    Result<void> unminimize() override;
    Result<void> set_focus() override;

    bool closed() const { return closed_; }
    // Ends the view's web process for good, at closing: recovery is dropped first, so it does
    // not bring the process back. Safe to repeat.
    void end_web_process_for_good();
    WebKitWebView* web_view() const { return web_view_.get(); }

private:
    GtkWebviewWindow(GtkShellApp& app, std::string label);
    Result<void> build(const WindowConfig& config);
    void apply_window_settings(const WindowConfig& config);
    Result<void> create_web_view(const WindowConfig& config);
    void disconnect();
    GtkWidget* open_child(WebKitWebView* requester, WebKitNavigationAction* action);
    void take_steps(const core::closing::Steps& steps);
    void on_dialog_closed(bool leave_question, bool confirmed);

    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self) noexcept;
    static void on_page_closes(WebKitWebView*, gpointer self) noexcept;
    static gboolean on_close_timer(gpointer self) noexcept;
    static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action,
                                gpointer self) noexcept;
    static gboolean on_drag_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time,
                                   gpointer) noexcept;
    static gboolean on_drag_drop(GtkWidget*, GdkDragContext* context, gint, gint, guint time,
                                 gpointer) noexcept;

    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) noexcept;
    static gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer) noexcept;
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer) noexcept;
    static void on_zoom_changed(GObject* view, GParamSpec*, gpointer self) noexcept;
    static void on_destroy(GtkWidget*, gpointer self) noexcept;

    GtkShellApp& app_;
    std::string label_;
    GObjectPtr<GtkWindow> window_;
    GObjectPtr<WebKitWebView> web_view_;
    std::unique_ptr<WebViewRecovery> recovery_; // after the view: stops before it goes
    std::unique_ptr<PageDialogs> dialogs_;
    std::vector<std::unique_ptr<ChildWindow>> children_;
    WindowConfig child_config_; // what a window its page opens is made from
    unsigned children_made_ = 0;
    core::closing::CloseRequest closing_;
    guint close_timer_ = 0;
    bool keep_zoom_ = true;
    bool closed_ = false;
};

} // namespace shell::gtk
