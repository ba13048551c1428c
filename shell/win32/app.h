// The running application on Windows: owns the loader, the page calls and the windows, runs the
// message loop and carries the hooks from the builder to the windows' events. UI thread only.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "shell/app.h"
#include "shell/builder.h"
#include "shell/context.h"
#include "win32/loader.h"
#include "win32/page_calls.h"

namespace shell::win32 {

class Win32WebviewWindow;

class Win32ShellApp final : public App {
public:
    Win32ShellApp(Context context, BuilderParts parts);
    ~Win32ShellApp() override;
    Win32ShellApp(const Win32ShellApp&) = delete;
    Win32ShellApp& operator=(const Win32ShellApp&) = delete;

    WebviewWindow* find_window(std::string_view label) override;
    const Context& context() const override { return context_; }

    Result<void> initialize_plugins();
    // The whole life of the application, in the GTK app's order: start, ready, the loop, shut
    // down. Does not return.
    [[noreturn]] void run();

    // For the windows.
    const Loader& loader() const { return loader_; }
    PageCalls& page_calls() { return page_calls_; }
    void notify_page_load(WebviewWindow& window, const PageLoadEvent& event);
    void window_destroyed(Win32WebviewWindow& window);

private:
    // Loads the runtime's loader and logs the start.
    void start();
    // Opens the configured windows, then runs the setup hook; a failure ends the process.
    void ready();
    // Runs the message loop; returns its exit status.
    int run_loop();
    // Drops the windows' web views and the windows. Safe to call more than once.
    void clean_up();
    // Tells the plugins, cleans up and ends the process with the loop's status.
    [[noreturn]] void shut_down(int status);

    Context context_;
    BuilderParts parts_;
    Loader loader_;
    PageCalls page_calls_;
    std::vector<std::unique_ptr<Win32WebviewWindow>> windows_;
    // Set once the last window has gone and the loop was asked to end.
    bool quitting_ = false;
};

// The shell's clean-up before the process ends: COM is left and pending output flushed.
void pre_exit_cleanup();

} // namespace shell::win32
