// How a window brings its web view back without the operator: which process failures and
// which failed loads count, a watch that says when the network may be back, and the recovery
// each window owns. Everything here runs on the UI thread unless it says otherwise.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/recovery.h"
#include "shell/result.h"
#include "win32/webview2.h"

namespace shell::win32 {

enum class ProcessRecovery { none, reload_home, recreate };

// What to do for a COREWEBVIEW2_PROCESS_FAILED_KIND: the main frame's renderer gone or hung
// needs a new document; a dead browser process takes the whole web view with it. Other
// processes (frames, GPU, utilities) are brought back by the runtime itself.
ProcessRecovery recovery_for_process_failure(int kind);

// Short name of a process failure kind for the log.
std::string_view process_failure_name(int kind);

// True for the COREWEBVIEW2_WEB_ERROR_STATUS values that mean the service could not be reached
// at all (no connection, no name, no secure channel), as opposed to an answer it gave.
bool is_unreachable_status(int web_error_status);

// Lower-case host of an absolute address; empty when text is not one.
std::string host_of(std::string_view url);

// Posts `message` to a window when the system reports an IP interface change. The system calls
// back on a thread of its own, so only PostMessageW crosses over.
class NetworkWatch {
public:
    NetworkWatch() = default;
    NetworkWatch(const NetworkWatch&) = delete;
    NetworkWatch& operator=(const NetworkWatch&) = delete;
    ~NetworkWatch() { stop(); }

    // Does nothing when already watching. False when the system refused the registration.
    bool start(HWND target, UINT message);
    // Returns once no callback can run any more.
    void stop();
    // Called from the system's thread.
    void notify() const noexcept { PostMessageW(target_, message_, 0, 0); }

private:
    HANDLE handle_ = nullptr;
    bool watching_ = false;
    HWND target_ = nullptr;
    UINT message_ = 0;
};

class Win32WebviewWindow;

// Brings one window's web view back: reloads home when its renderer died, makes it again when
// its browser process died, and retries an address on the service host while the service is
// unreachable. The window feeds it the web view's events and its own messages.
class WebViewRecovery {
public:
    explicit WebViewRecovery(Win32WebviewWindow& window);
    WebViewRecovery(const WebViewRecovery&) = delete;
    WebViewRecovery& operator=(const WebViewRecovery&) = delete;

    void on_process_failed(int kind);
    void on_navigation_starting(wv2::ICoreWebView2NavigationStartingEventArgs* args);
    void on_navigation_completed(wv2::ICoreWebView2NavigationCompletedEventArgs* args);
    // A message of the window's: true when it was one of ours.
    bool on_window_message(UINT msg, WPARAM wp);
    // The re-creation asked for has ended, with the error that stopped it if any.
    void on_recreated(const std::optional<Error>& error);
    // Ends any retry; why is logged when one was pending (nothing when empty).
    void stop_retries(const std::string& why);

private:
    static constexpr UINT kRecoverMessage = WM_APP + 1;
    static constexpr UINT kNetworkChangedMessage = WM_APP + 2;

    void recover(ProcessRecovery action);
    void schedule_retry(const std::wstring& uri, int status);
    void retry_now(std::string_view why);
    void on_network_changed();

    Win32WebviewWindow& window_;
    std::string service_host_;
    core::CrashReloadBudget crash_budget_;
    bool recreating_ = false;
    core::OutageRetry outage_;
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

} // namespace shell::win32
