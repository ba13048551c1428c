// A GtkWindow holding one WebKitWebView, as configured by a window record. The window and
// its web view are made in one place (create) so later recovery logic has one spot to hook.
// Main thread only.
#pragma once

#include <gtk/gtk.h>
#include <memory>
#include <string>
#include <webkit2/webkit2.h>

#include "gtk/gobject_ptr.h"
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
    // Ends the view's web process now (recovery does not bring it back). Safe to repeat.
    void end_web_process();
    WebKitWebView* web_view() const { return web_view_.get(); }

private:
    GtkWebviewWindow(GtkShellApp& app, std::string label);
    Result<void> build(const WindowConfig& config);
    void apply_window_settings(const WindowConfig& config);
    Result<void> create_web_view(const WindowConfig& config);
    void disconnect();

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
    bool keep_zoom_ = true;
    bool closed_ = false;
};

} // namespace shell::gtk
