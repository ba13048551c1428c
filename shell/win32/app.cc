#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <objbase.h>

#include "win32/backend.h"

namespace shell {

Result<void> Builder::run(Context context) {
    // The web view needs a single-threaded apartment on the UI thread, entered before anything
    // touches COM.
    if (const HRESULT hr =
            CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        FAILED(hr))
        return make_error("com", "CoInitializeEx failed with HRESULT " + std::to_string(hr));

    // Heap-allocated and never freed on the normal path: the process ends inside run_loop.
    auto* app = new win32::Win32App(std::move(context), std::move(parts_));
    if (auto built = app->initialize_plugins(); !built) {
        delete app;
        CoUninitialize();
        return built.error();
    }
    app->run_loop();
}

namespace win32 {

Win32App::Win32App(Context context, BuilderParts parts)
    : context_(std::move(context)), parts_(std::move(parts)), dispatcher_(context_.acl) {}

Win32App::~Win32App() {
    for (auto& w : windows_)
        w->close_webview();
    windows_.clear();
}

Result<void> Win32App::initialize_plugins() {
    for (auto& plugin : parts_.plugins) {
        if (auto r = plugin->initialize(*this); !r)
            return make_error(r.error().code, "plugin " + std::string(plugin->name()) +
                                                  " failed to initialize: " + r.error().message);
    }
    return ok();
}

WebviewWindow* Win32App::find_window(std::string_view label) {
    for (auto& w : windows_) {
        if (w->alive() && w->label() == label) return w.get();
    }
    return nullptr;
}

void Win32App::page_loaded(Win32Window& window, const PageLoadEvent& event) {
    if (parts_.page_load) parts_.page_load(window, event);
}

void Win32App::window_destroyed(Win32Window&) {
    // The shell's default: the loop ends when the last window is gone.
    for (auto& w : windows_) {
        if (w->alive()) return;
    }
    PostQuitMessage(0);
}

void Win32App::run_loop() {
    // Once, before any window: later creations only read the answer.
    loader_.load_and_check();

    // The ready stage: configured windows first, then the setup hook.
    for (const auto& config : context_.config.windows) {
        if (!config.create) continue;
        auto window = Win32Window::create(*this, config);
        if (!window) fatal("Failed to setup app: " + window.error().message);
        windows_.push_back(std::move(window).value());
    }
    if (parts_.setup) {
        if (auto r = parts_.setup(*this); !r) fatal("Failed to setup app: " + r.error().message);
    }

    MSG msg;
    int status = 0;
    while (true) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            status = static_cast<int>(msg.wParam);
            break;
        }
        if (got == -1) {
            status = 1;
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }

    for (auto& plugin : parts_.plugins)
        plugin->on_exit(*this);
    for (auto& w : windows_)
        w->close_webview();
    windows_.clear();
    pre_exit_cleanup();
    std::exit(status);
}

void pre_exit_cleanup() {
    CoUninitialize();
    std::fflush(stdout);
    std::fflush(stderr);
}

} // namespace win32
} // namespace shell
