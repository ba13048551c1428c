// One instance per logon session: a named mutex marks the first instance, whose hidden
// message window receives the launches that come after it as WM_COPYDATA.
#include <windows.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/log.h"
#include "core/second_launch.h"
#include "shell/app.h"
#include "shell/context.h"
#include "shell/plugin.h"
#include "win32/app.h"
#include "win32/handle.h"
#include "win32/process_args.h"
#include "win32/text.h"

namespace shell {
namespace {

// What the message window reads; the plugin owns it and outlives the window.
struct WindowRecord {
    // Not owned: the App that initialize was given, which the handler gets by reference for later
    // launches.
    App* app;
    SecondLaunchHandler handler;
};

LRESULT CALLBACK message_window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept {
    switch (msg) {
    case WM_CREATE: {
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lp);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        return 0;
    }
    case WM_DESTROY:
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        return 0;
    case WM_COPYDATA: {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lp);
        if (!data || data->dwData != core::kSecondLaunchTag) return 1;
        auto* record = reinterpret_cast<WindowRecord*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (!record || !record->handler) return 1;
        // Never more than cbData bytes: the sender's count bounds the read, not a zero byte.
        auto launch = core::decode_second_launch(static_cast<const std::uint8_t*>(data->lpData),
                                                 data->lpData ? data->cbData : 0);
        try {
            record->handler(*record->app, std::move(launch.args), std::move(launch.cwd));
        } catch (...) {
            core::log_printf(core::LogLevel::error,
                             "single instance: the second-launch hook failed: %s",
                             win32::current_exception_text());
        }
        return 1;
    }
    default:
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

// Windows lets only the foreground process (this one, which the operator just started) bring a
// window forward: the running instance gets that right before it is asked to. A running
// instance that does not answer in time is left alone, and this launch ends all the same.
void hand_over(HWND other, COPYDATASTRUCT& data) {
    DWORD pid = 0;
    GetWindowThreadProcessId(other, &pid);
    if (pid && !AllowSetForegroundWindow(pid))
        core::log_line(
            core::LogLevel::warning,
            "single-instance: the running instance (process " + std::to_string(pid) +
                ") may not come to the foreground: " + win32::win32_error_text(GetLastError()));
    DWORD_PTR result = 0;
    const auto limit = static_cast<UINT>(core::kHandOverTimeLimit.count());
    if (SendMessageTimeoutW(other, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                            SMTO_NORMAL | SMTO_ABORTIFHUNG, limit, &result))
        return;
    const DWORD error = GetLastError();
    core::log_line(core::LogLevel::warning,
                   core::hand_over_not_taken_line(pid, core::kHandOverTimeLimit,
                                                  error ? win32::win32_error_text(error) : ""));
}

class SingleInstance final : public Plugin {
public:
    explicit SingleInstance(SecondLaunchHandler handler) : handler_(std::move(handler)) {}

    std::string_view name() const override { return "single-instance"; }

    Result<void> initialize(App& app) override {
        const std::string& id = app.context().config.identifier;
        const std::wstring mutex_name = win32::widen(id + "-sim");
        const std::wstring class_name = win32::widen(id + "-sic");
        const std::wstring title = win32::widen(id + "-siw");

        win32::UniqueKernelHandle mutex(CreateMutexW(nullptr, TRUE, mutex_name.c_str()));
        if (GetLastError() == ERROR_ALREADY_EXISTS) {
            if (HWND other = FindWindowW(class_name.c_str(), title.c_str())) {
                const std::string payload = core::encode_second_launch(win32::current_directory(),
                                                                       win32::process_arguments());
                COPYDATASTRUCT data = {};
                data.dwData = core::kSecondLaunchTag;
                data.cbData = static_cast<DWORD>(payload.size());
                data.lpData = const_cast<char*>(payload.data());
                hand_over(other, data);
                mutex.reset();
                win32::pre_exit_cleanup();
                std::exit(0);
            }
            // The first instance has no window yet (or is going away): run as an ordinary
            // instance that will not hear of later launches.
            handler_ = nullptr;
            return ok();
        }
        mutex_ = std::move(mutex);

        const HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof wc;
        wc.style = 0;
        wc.lpfnWndProc = message_window_proc;
        wc.hInstance = instance;
        wc.lpszClassName = class_name.c_str();
        RegisterClassExW(&wc);

        record_ = std::make_unique<WindowRecord>(WindowRecord{&app, std::move(handler_)});
        window_.reset(
            CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT,
                            class_name.c_str(), title.c_str(), 0, 0, 0, 0, 0, nullptr, nullptr,
                            instance, record_.get()));
        if (window_)
            SetWindowLongPtrW(window_.get(), GWL_STYLE,
                              static_cast<LONG_PTR>(WS_POPUP | WS_VISIBLE));
        else
            record_.reset();
        return ok();
    }

    // Must run on initialize's thread, since a mutex is released by the thread that owns it. The
    // mutex goes first, so a launch arriving now can become the first instance; the record goes
    // last because the window reads it.
    void on_exit(App&) override {
        if (mutex_) ReleaseMutex(mutex_.get());
        mutex_.reset();
        window_.reset();
        record_.reset();
    }

private:
    // Held until initialize, which moves it into the record or drops it.
    SecondLaunchHandler handler_;
    win32::UniqueKernelHandle mutex_;
    // On the heap because the window keeps its raw address.
    std::unique_ptr<WindowRecord> record_;
    win32::UniqueWindow window_; // goes before the record it reads
};

} // namespace

std::unique_ptr<Plugin> single_instance(SecondLaunchHandler handler) {
    return std::make_unique<SingleInstance>(std::move(handler));
}

} // namespace shell
