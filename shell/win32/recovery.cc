#include "win32/recovery.h"

// The network headers only compile in this order.
// clang-format off
#include <winsock2.h>
#include <windows.h>
#include <ws2ipdef.h>
#include <iphlpapi.h>
#include <netioapi.h>
// clang-format on

#include <chrono>
#include <cstdio>

#include "core/log.h"
#include "shell/url.h"
#include "win32/co_string.h"
#include "win32/text.h"
#include "win32/webview_window.h"

namespace shell::win32 {
namespace {

constexpr UINT_PTR kRetryTimer = 1;

void NETIOAPI_API_ on_interface_change(PVOID context, PMIB_IPINTERFACE_ROW,
                                       MIB_NOTIFICATION_TYPE type) noexcept {
    // An interface that went away cannot bring the service back.
    if (type == MibDeleteInstance) return;
    static_cast<const NetworkWatch*>(context)->notify();
}

void log_line(const std::string& line) { core::log_line(core::LogLevel::warning, line); }

} // namespace

ProcessRecovery recovery_for_process_failure(int kind) {
    switch (kind) {
    case wv2::kRenderProcessExited:
    case wv2::kRenderProcessUnresponsive:
        return ProcessRecovery::reload_home;
    case wv2::kBrowserProcessExited:
        return ProcessRecovery::recreate;
    default:
        return ProcessRecovery::none;
    }
}

std::string_view process_failure_name(int kind) {
    switch (kind) {
    case wv2::kBrowserProcessExited:
        return "browser process exited";
    case wv2::kRenderProcessExited:
        return "render process exited";
    case wv2::kRenderProcessUnresponsive:
        return "render process unresponsive";
    default:
        return "helper process failed";
    }
}

bool is_unreachable_status(int status) {
    switch (status) {
    case wv2::kWebErrorCertificateCommonNameIsIncorrect:
    case wv2::kWebErrorCertificateExpired:
    case wv2::kWebErrorClientCertificateContainsErrors:
    case wv2::kWebErrorCertificateRevoked:
    case wv2::kWebErrorCertificateIsInvalid:
    case wv2::kWebErrorServerUnreachable:
    case wv2::kWebErrorTimeout:
    case wv2::kWebErrorConnectionAborted:
    case wv2::kWebErrorConnectionReset:
    case wv2::kWebErrorDisconnected:
    case wv2::kWebErrorCannotConnect:
    case wv2::kWebErrorHostNameNotResolved:
        return true;
    default:
        return false;
    }
}

std::string host_of(std::string_view url) {
    auto parsed = parse_absolute_url(url);
    return parsed ? parsed->host : std::string();
}

// --- network changes -------------------------------------------------------------------------

bool NetworkWatch::start(HWND target, UINT message) {
    if (watching_) return true;
    target_ = target;
    message_ = message;
    if (NotifyIpInterfaceChange(AF_UNSPEC, on_interface_change, this, FALSE, &handle_) !=
        NO_ERROR) {
        handle_ = nullptr;
        return false;
    }
    watching_ = true;
    return true;
}

void NetworkWatch::stop() {
    if (!watching_) return;
    // Waits for a callback that is running; after it none can start.
    if (handle_) CancelMibChangeNotify2(handle_);
    handle_ = nullptr;
    watching_ = false;
}

// --- the window's recovery -------------------------------------------------------------------

WebViewRecovery::WebViewRecovery(Win32WebviewWindow& window)
    : window_(window), service_host_(host_of(narrow(window.home_url()))) {}

void WebViewRecovery::on_process_failed(int kind) {
    const auto action = recovery_for_process_failure(kind);
    const std::string what = "recovery: " + std::string(process_failure_name(kind)) + " (kind " +
                             std::to_string(kind) + ")";
    if (action == ProcessRecovery::none) {
        log_line(what + "; left to the runtime");
        return;
    }
    if (recreating_) {
        log_line(what + "; the web view is being re-created already");
        return;
    }
    if (!crash_budget_.allow_reload(core::CrashReloadBudget::Clock::now())) {
        log_line(what + "; too many recoveries in the last minute, leaving the web view as it is");
        return;
    }
    if (action == ProcessRecovery::recreate) {
        log_line(what + "; re-creating the web view");
        // The dead controller is closed and replaced outside the runtime's own callback.
        recreating_ = true;
    } else {
        log_line(what + "; navigating home");
    }
    if (HWND hwnd = window_.hwnd())
        PostMessageW(hwnd, kRecoverMessage, static_cast<WPARAM>(action), 0);
}

void WebViewRecovery::recover(ProcessRecovery action) {
    if (!window_.hwnd()) return;
    if (action == ProcessRecovery::recreate) {
        window_.recreate_webview();
        return;
    }
    auto* webview = window_.webview();
    if (!webview) return;
    if (const HRESULT hr = webview->Navigate(window_.home_url().c_str()); FAILED(hr))
        log_line("recovery: navigating home failed: " + hresult_text(hr));
}

void WebViewRecovery::on_recreated(const std::optional<Error>& error) {
    recreating_ = false;
    if (error) log_line("recovery: the web view could not be re-created: " + error->message);
}

void WebViewRecovery::on_navigation_starting(wv2::ICoreWebView2NavigationStartingEventArgs* args) {
    CoString uri;
    UINT64 id = 0;
    if (FAILED(args->get_Uri(uri.put())) || FAILED(args->get_NavigationId(&id))) return;
    last_navigation_ = {id, uri.str()};
    if (retry_requested_) {
        retry_requested_ = false;
        retry_navigation_ = id;
        return;
    }
    if (retry_navigation_ && *retry_navigation_ == id) return; // our retry, redirected
    stop_retries("a navigation to " + narrow(uri.str()) + " started");
}

void WebViewRecovery::on_navigation_completed(
    wv2::ICoreWebView2NavigationCompletedEventArgs* args) {
    BOOL success = FALSE;
    int status = 0;
    UINT64 id = 0;
    if (FAILED(args->get_IsSuccess(&success))) return;
    if (FAILED(args->get_WebErrorStatus(&status))) status = wv2::kWebErrorUnknown;
    const bool known_id =
        SUCCEEDED(args->get_NavigationId(&id)) && last_navigation_ && last_navigation_->first == id;
    const bool ours = retry_navigation_ && *retry_navigation_ == id;
    if (ours) retry_navigation_.reset();
    if (success) {
        stop_retries(narrow(retry_url_) + " loaded");
        return;
    }
    const std::wstring uri = known_id ? last_navigation_->second : window_.source();
    const bool on_service = !service_host_.empty() && host_of(narrow(uri)) == service_host_;
    if (is_unreachable_status(status) && on_service) {
        // The engine's error page stays up while we wait.
        schedule_retry(uri, status);
    } else if (ours) {
        stop_retries("the retry of " + narrow(uri) + " failed with web error " +
                     std::to_string(status) + ", which is not an outage");
    }
}

void WebViewRecovery::schedule_retry(const std::wstring& uri, int status) {
    HWND hwnd = window_.hwnd();
    if (!hwnd) return;
    if (retry_url_ != uri) outage_.reset();
    retry_url_ = uri;
    const auto delay = outage_.next_delay();
    const auto pause = std::chrono::milliseconds(delay).count();
    SetTimer(hwnd, kRetryTimer, static_cast<UINT>(pause), nullptr);
    retry_timer_ = true;
    if (!network_.start(hwnd, kNetworkChangedMessage))
        log_line("outage: network changes cannot be watched; retrying on the timer only");
    log_line("outage: " + narrow(uri) + " could not be reached (web error " +
             std::to_string(status) + "), retrying in " + std::to_string(delay.count()) + " s");
}

void WebViewRecovery::retry_now(std::string_view why) {
    HWND hwnd = window_.hwnd();
    if (retry_timer_ && hwnd) KillTimer(hwnd, kRetryTimer);
    retry_timer_ = false;
    auto* webview = window_.webview();
    if (!webview || !hwnd || retry_url_.empty()) return;
    log_line("outage: retrying " + narrow(retry_url_) + " (" + std::string(why) + ")");
    retry_requested_ = true;
    if (const HRESULT hr = webview->Navigate(retry_url_.c_str()); FAILED(hr)) {
        retry_requested_ = false;
        stop_retries("navigating failed: " + hresult_text(hr));
    }
}

void WebViewRecovery::on_network_changed() {
    // Only a retry that is waiting is brought forward; one in flight is left to finish.
    if (retry_timer_) retry_now("the network changed");
}

void WebViewRecovery::stop_retries(const std::string& why) {
    if (retry_timer_ && window_.hwnd()) KillTimer(window_.hwnd(), kRetryTimer);
    retry_timer_ = false;
    network_.stop();
    retry_requested_ = false;
    retry_navigation_.reset();
    outage_.reset();
    if (retry_url_.empty()) return;
    retry_url_.clear();
    if (!why.empty()) log_line("outage: retries stopped, " + why);
}

bool WebViewRecovery::on_window_message(UINT msg, WPARAM wp) {
    switch (msg) {
    case WM_TIMER:
        if (wp != kRetryTimer) return false;
        retry_now("the pause is over");
        return true;
    case kRecoverMessage:
        recover(static_cast<ProcessRecovery>(wp));
        return true;
    case kNetworkChangedMessage:
        on_network_changed();
        return true;
    default:
        return false;
    }
}

} // namespace shell::win32
