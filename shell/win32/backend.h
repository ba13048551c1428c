// The Win32 application and its windows. Everything here belongs to the UI thread.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/ipc.h"
#include "core/recovery.h"
#include "shell/builder.h"
#include "win32/com.h"
#include "win32/loader.h"
#include "win32/recovery.h"
#include "win32/webview2.h"

namespace shell::win32 {

class Win32App;

class Win32Window final : public WebviewWindow {
public:
    // Creates the window, its web view host and the web view, waiting (while pumping
    // messages) until the web view is ready or has failed.
    static Result<std::unique_ptr<Win32Window>> create(Win32App& app, const WindowConfig& config);
    ~Win32Window() override;

    std::string_view label() const override { return config_.label; }
    Result<void> eval(std::string_view script) override;
    Result<void> unminimize() override;
    Result<void> set_focus() override;

    HWND hwnd() const { return hwnd_; }
    bool alive() const { return hwnd_ != nullptr; }
    // Drops the web view; called when the window is destroyed and at exit.
    void close_webview();

private:
    Win32Window(Win32App& app, const WindowConfig& config);
    Result<void> build_webview(const std::wstring* data_folder, const std::wstring& args);
    // Asks the runtime for the environment; creation goes on in its callbacks.
    Result<void> start_webview();
    // Ends a creation, with the error that stopped it if any.
    void finish_creation(std::optional<Error> error);
    Result<void> on_controller(wv2::ICoreWebView2Controller* controller);
    std::wstring home_url() const;
    void apply_settings();
    void register_events();
    void resize_webview();
    static LRESULT CALLBACK frame_proc(HWND, UINT, WPARAM, LPARAM) noexcept;
    static LRESULT CALLBACK host_proc(HWND, UINT, WPARAM, LPARAM) noexcept;

    void on_page_load(PageLoadPhase phase);
    void on_web_message(wv2::ICoreWebView2WebMessageReceivedEventArgs* args);
    void on_resource_request(wv2::ICoreWebView2WebResourceRequestedEventArgs* args);
    std::wstring source() const;

    // Recovery (recovery.cc): a dead content or browser process, an unreachable service.
    static constexpr UINT kRecoverMessage = WM_APP + 1;
    static constexpr UINT kNetworkChangedMessage = WM_APP + 2;
    bool on_recovery_message(UINT msg, WPARAM wp);
    void on_process_failed(int kind);
    void recover(ProcessRecovery action);
    void recreate_webview();
    void on_navigation_starting(wv2::ICoreWebView2NavigationStartingEventArgs* args);
    void on_navigation_completed(wv2::ICoreWebView2NavigationCompletedEventArgs* args);
    void schedule_retry(const std::wstring& uri, int status);
    void retry_now(std::string_view why);
    void on_network_changed();
    void stop_retries(const std::string& why);

    Win32App& app_;
    WindowConfig config_;
    HWND hwnd_ = nullptr;
    HWND host_ = nullptr;
    HICON icon_ = nullptr;
    ComPtr<wv2::ICoreWebView2Environment> environment_;
    ComPtr<wv2::ICoreWebView2Controller> controller_;
    ComPtr<wv2::ICoreWebView2> webview_;
    // Set when creation has finished, successfully or not.
    bool creation_done_ = false;
    std::optional<Error> creation_error_;
    int scripts_pending_ = 0;
    // Kept so a web view lost with its browser process is made again the same way.
    std::optional<std::wstring> data_folder_;
    std::wstring browser_args_;

    core::CrashReloadBudget crash_budget_;
    bool recreating_ = false;
    core::OutageRetry outage_;
    std::string service_host_;
    // The address being retried; empty when no retry is pending or in flight.
    std::wstring retry_url_;
    bool retry_timer_ = false;
    // Set between our retry's Navigate and its NavigationStarting, so it is told from the
    // operator's navigations.
    bool retry_requested_ = false;
    std::optional<UINT64> retry_navigation_;
    std::optional<std::pair<UINT64, std::wstring>> last_navigation_;
    NetworkWatch network_;
};

class Win32App final : public App {
public:
    Win32App(Context context, BuilderParts parts);
    ~Win32App() override;

    WebviewWindow* find_window(std::string_view label) override;
    const Context& context() const override { return context_; }

    // The whole life of the application; does not return.
    [[noreturn]] void run_loop();
    Result<void> initialize_plugins();

    const Loader& loader() const { return loader_; }
    const core::CallDispatcher& dispatcher() const { return dispatcher_; }
    void page_loaded(Win32Window& window, const PageLoadEvent& event);
    void window_destroyed(Win32Window& window);

private:
    Context context_;
    BuilderParts parts_;
    Loader loader_;
    core::CallDispatcher dispatcher_;
    std::vector<std::unique_ptr<Win32Window>> windows_;
};

// The shell's clean-up before the process ends: COM is left and pending output flushed.
void pre_exit_cleanup();

} // namespace shell::win32
