// A top-level window holding one WebView2 web view, as configured by a window record. Creation
// runs in named steps, in this order: the frame and its host child (open_frame), the
// environment (start_webview), the controller (on_environment_created), the web view's settings
// and handlers (on_controller_created, attach_webview), the global-interface scripts
// (add_interface_scripts, on_script_added), the first navigation (navigate_home) and the end
// (finish_creation). create() opens the frame and starts the web view; wait_for_webview() pumps
// messages until creation ends or the window is closed. UI thread only.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/closing.h"
#include "shell/config.h"
#include "shell/events.h"
#include "shell/window.h"
#include "win32/com_ptr.h"
#include "win32/handle.h"
#include "win32/popup_window.h"
#include "win32/recovery.h"
#include "win32/webview2.h"

namespace shell::win32 {

class Win32ShellApp;

// The settings a window record asks of a web view; each refusal is logged.
void apply_webview_settings(wv2::ICoreWebView2* webview, const WindowConfig& config);
// With dragDropEnabled the shell takes drops from outside, so the page never gets them; drags
// within the page stay the page's. Older runtimes keep their default.
void refuse_external_drops(wv2::ICoreWebView2Controller* controller, const WindowConfig& config);

// A top-level window's frame class and the class of the child its web view lives in, alike
// but for their names and procedures; registered by the first window that asks.
void register_window_classes(const wchar_t* frame_class, WNDPROC frame_proc,
                             const wchar_t* host_class, WNDPROC host_proc);

// Error code of a creation that found no runtime (its own dialog has been shown).
inline constexpr std::string_view kRuntimeMissingCode = "runtime_missing";

class Win32WebviewWindow final : public WebviewWindow {
public:
    // Opens the window and its web view host and starts making the web view.
    static Result<std::unique_ptr<Win32WebviewWindow>> create(Win32ShellApp& app,
                                                              const WindowConfig& config);
    // Pumps messages until the web view is ready or has failed. Returns early, with no error,
    // when the window is closed or the application is told to quit meanwhile: creation is then
    // abandoned and the runtime's later answers are ignored.
    Result<void> wait_for_webview();
    ~Win32WebviewWindow() override;
    Win32WebviewWindow(const Win32WebviewWindow&) = delete;
    Win32WebviewWindow& operator=(const Win32WebviewWindow&) = delete;

    std::string_view label() const override { return config_.label; }
    const WindowConfig& config() const { return config_; }
    Result<void> eval(std::string_view script) override;
    Result<void> unminimize() override;
    Result<void> set_focus() override;

    HWND hwnd() const { return hwnd_; }
    bool alive() const { return hwnd_ != nullptr; }
    // The web view and its environment while there is one.
    wv2::ICoreWebView2* webview() const { return webview_.get(); }
    wv2::ICoreWebView2Environment* environment() const { return environment_.get(); }
    // The address the web view shows; empty without a web view.
    std::wstring source() const;
    // The address the window opens with, as the engine is given it.
    std::wstring home_url() const;

    // The runtime's own dialog for the page opened or closed (a DevTools protocol event's
    // parameters); the leave question among them decides a close.
    void on_page_dialog(bool opened, std::string_view params);

    // Drops the web view; called when the window is destroyed and at exit.
    void close_webview();
    // Closes the web view and makes it again the same way (its browser process is gone), once
    // the old browser process has let go of the data folder.
    void recreate_webview();

private:
    Win32WebviewWindow(Win32ShellApp& app, const WindowConfig& config);

    // Creation, in order.
    Result<void> open_frame();
    Result<void> start_webview();
    void on_environment_created(HRESULT error, wv2::ICoreWebView2Environment* environment);
    void watch_runtime_version();
    void on_controller_created(HRESULT error, wv2::ICoreWebView2Controller* controller);
    Result<void> attach_webview(wv2::ICoreWebView2Controller* controller);
    void apply_settings();
    Result<void> register_events();
    Result<void> add_interface_scripts();
    void on_script_added(HRESULT error);
    void navigate_home();
    void finish_creation(std::optional<Error> error);

    void on_frame_size(WPARAM kind, int width, int height);
    // The browser process of each environment that can report its exit (Environment5) is
    // watched: a new environment on the same data folder fails while the old process holds it.
    void watch_browser_exit();
    void stop_watching_browser_exit();
    void on_browser_exited(unsigned serial);
    void start_recreation();
    // Ends a re-creation's wait for the old browser process (the window is going away).
    void stop_recreation_wait();

    void resize_webview();
    void on_page_load(PageLoadPhase phase);
    // Closing as core::closing decides.
    void take_close_steps(const core::closing::Steps& steps);
    // True when the navigation was the close's own.
    bool on_close_navigation(wv2::ICoreWebView2NavigationStartingEventArgs* args);
    static LRESULT CALLBACK frame_proc(HWND, UINT, WPARAM, LPARAM) noexcept;
    static LRESULT CALLBACK host_proc(HWND, UINT, WPARAM, LPARAM) noexcept;

    Win32ShellApp& app_;
    WindowConfig config_;
    HWND hwnd_ = nullptr;
    HWND host_ = nullptr;
    UniqueIcon icon_; // after the window is gone
    ComPtr<wv2::ICoreWebView2Environment> environment_;
    ComPtr<wv2::ICoreWebView2Controller> controller_;
    ComPtr<wv2::ICoreWebView2> webview_;
    // Kept so a web view lost with its browser process is made again the same way.
    std::optional<EventRegistrationToken> new_version_token_;
    std::optional<std::wstring> data_folder_;
    std::wstring browser_args_;
    // Set when creation has finished, successfully or not.
    bool creation_done_ = false;
    std::optional<Error> creation_error_;
    int scripts_pending_ = 0;
    // Counts the web views made and dropped: an answer of the runtime for an earlier one (closed
    // with its window, or lost with its browser process) is ignored.
    unsigned attempt_ = 0;
    // Whether page calls reach the shell; without, pages get no interface.
    bool page_calls_ = false;
    // Set while the web view is being made again for recovery.
    bool recreation_ = false;
    // Whether the frame is minimised, and so the web view hidden.
    bool minimized_ = false;
    ComPtr<wv2::ICoreWebView2Environment5> exit_source_; // watched, kept past its web view
    EventRegistrationToken exit_token_{};
    unsigned watched_serial_ = 0; // numbers the environments watched
    unsigned exited_serial_ = 0;  // the last of them whose browser process has exited
    bool awaiting_exit_ = false;  // a re-creation waits for that exit
    WebViewRecovery recovery_;
    // The windows its pages opened.
    PopupWindows popups_;
    // The page has been asked to leave for kCloseAddress so the window can close.
    static constexpr const wchar_t* kCloseAddress = L"about:blank";
    static constexpr UINT kCloseNowMessage = WM_APP + 0x21;
    core::closing::CloseRequest closing_;
    bool close_asks_ = false;
};

} // namespace shell::win32
