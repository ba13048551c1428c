#include "win32/app.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <objbase.h>

#include "core/log.h"
#include "win32/dialogs.h"
#include "win32/log.h"
#include "win32/text.h"
#include "win32/webview_window.h"

namespace shell::win32 {
namespace {

// A start-up failure is written to the error stream and shown to the operator, who has no
// console; a missing runtime has had its own dialog already.
[[noreturn]] void fail_setup(const Error& error) {
    const std::string text = "Failed to setup app: " + error.message;
    if (error.code != kRuntimeMissingCode) show_error_dialog(text);
    fatal(text);
}

} // namespace

Win32ShellApp::Win32ShellApp(Context context, BuilderParts parts)
    : context_(std::move(context)), parts_(std::move(parts)), page_calls_(context_) {}

Win32ShellApp::~Win32ShellApp() { clean_up(); }

Result<void> Win32ShellApp::initialize_plugins() {
    for (auto& plugin : parts_.plugins) {
        if (auto r = plugin->initialize(*this); !r)
            return make_error(r.error().code, "plugin " + std::string(plugin->name()) +
                                                  " failed to initialize: " + r.error().message);
    }
    return ok();
}

WebviewWindow* Win32ShellApp::find_window(std::string_view label) {
    for (auto& w : windows_) {
        if (w->alive() && w->label() == label) return w.get();
    }
    return nullptr;
}

void Win32ShellApp::notify_page_load(WebviewWindow& window, const PageLoadEvent& event) {
    if (!parts_.page_load) return;
    // A hook that fails costs its own work only: the engine's handler goes on.
    try {
        parts_.page_load(window, event);
    } catch (...) {
        core::log_printf(core::LogLevel::error, "page-load hook failed: %s",
                         current_exception_text());
    }
}

void Win32ShellApp::window_destroyed(Win32WebviewWindow&) {
    // The shell's default: the loop ends when the last window is gone.
    for (auto& w : windows_) {
        if (w->alive()) return;
    }
    quitting_ = true;
    PostQuitMessage(0);
}

void Win32ShellApp::run() {
    start();
    ready();
    shut_down(run_loop());
}

void Win32ShellApp::start() {
    // Once, before any window: later creations only read the answer.
    loader_.load_and_check();
    log_start(context_, loader_);
}

// Configured windows first, then the setup hook. Each window is known to the app while its web
// view is being made, so a later launch handed over meanwhile finds it; one closed before it was
// ready ends the application the normal way.
void Win32ShellApp::ready() {
    for (const auto& config : context_.config.windows) {
        if (!config.create) continue;
        auto window = Win32WebviewWindow::create(*this, config);
        if (!window) fail_setup(window.error());
        windows_.push_back(std::move(window).value());
        if (auto made = windows_.back()->wait_for_webview(); !made) fail_setup(made.error());
        if (quitting_) break;
    }
    if (parts_.setup && !quitting_) {
        if (auto r = parts_.setup(*this); !r) fail_setup(r.error());
    }
}

int Win32ShellApp::run_loop() {
    MSG msg;
    while (true) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) return static_cast<int>(msg.wParam);
        if (got == -1) return 1;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void Win32ShellApp::clean_up() {
    for (auto& w : windows_)
        w->close_webview();
    windows_.clear();
}

void Win32ShellApp::shut_down(int status) {
    for (auto& plugin : parts_.plugins)
        plugin->on_exit(*this);
    clean_up();
    pre_exit_cleanup();
    std::exit(status);
}

void pre_exit_cleanup() {
    CoUninitialize();
    std::fflush(stdout);
    std::fflush(stderr);
}

} // namespace shell::win32
