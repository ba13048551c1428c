// The running application on GTK: owns the GtkApplication, the shared web context and the
// windows, and carries the hooks from the builder to the platform's events. Main thread only.
#pragma once

#include <gtk/gtk.h>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include <webkit2/webkit2.h>

#include "gtk/gobject_ptr.h"
#include "shell/app.h"
#include "shell/builder.h"
#include "shell/context.h"
#include "shell/plugin.h"

namespace shell::gtk {

class GtkWebviewWindow;
class PageCalls;

class GtkShellApp final : public App {
public:
    GtkShellApp(Context context, PageLoadHook page_load, SetupHook setup);
    ~GtkShellApp() override;
    GtkShellApp(const GtkShellApp&) = delete;
    GtkShellApp& operator=(const GtkShellApp&) = delete;

    WebviewWindow* find_window(std::string_view label) override;
    const Context& context() const override { return context_; }

    GApplication* application() const { return G_APPLICATION(application_.get()); }

    // Makes this launch unique on the session bus and registers it. Returns whether another
    // instance already owns the name (this process is then the remote side). Without a bus
    // GLib runs us as an ordinary instance and this returns false; a bus that refuses the
    // name is an error, and the launch stays an ordinary instance.
    Result<bool> register_unique(SecondLaunchHandler handler);

    // On the remote side: sends this launch's arguments and folder to the first instance.
    Result<void> hand_over();

    // Runs the event loop; returns its exit status.
    int run_loop();

    // Drops the windows and the web context, and ends the engine's processes. Safe to call
    // more than once.
    void clean_up();

    // For the windows: the shared web context (made on first use, with the data folders of the
    // window that asks first), page calls, page loads.
    Result<WebKitWebContext*> web_context(const WindowConfig& window);
    PageCalls& page_calls() { return *page_calls_; }
    void notify_page_load(WebviewWindow& window, std::string url, bool finished);

private:
    static void on_activate(GApplication*, gpointer self) noexcept;
    static void on_second_launch(GSimpleAction*, GVariant* parameter, gpointer self) noexcept;
    void ready();
    [[noreturn]] void fail(std::string_view message);

    Context context_;
    PageLoadHook page_load_;
    SetupHook setup_;
    SecondLaunchHandler second_launch_;
    GObjectPtr<GtkApplication> application_;
    GObjectPtr<GSimpleAction> second_launch_action_;
    GObjectPtr<WebKitWebContext> web_context_;
    std::unique_ptr<PageCalls> page_calls_;
    std::vector<std::unique_ptr<GtkWebviewWindow>> windows_;
    bool ready_done_ = false;
};

} // namespace shell::gtk
