// Brings one window's web view back without the operator, as the core's recovery machine
// decides: this side maps WebView2's process-failure kinds and navigation events onto its events
// and carries out its actions (the retry and hang timers, the network watch, the hung-page
// question, Navigate, ending the renderer, re-creating the web view). Everything here runs on
// the UI thread unless it says otherwise.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "core/addresses.h"
#include "core/recovery.h"
#include "shell/result.h"
#include "win32/dialogs.h"
#include "win32/webview2.h"

namespace shell::win32 {

// The recovery event for a COREWEBVIEW2_PROCESS_FAILED_KIND.
core::recovery::Event process_failure_event(int kind);

// How a COREWEBVIEW2_WEB_ERROR_STATUS counts for recovery.
core::recovery::LoadFailure load_failure(int web_error_status);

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

// Owned by the window; it feeds in the web view's events and its own window messages.
class WebViewRecovery {
public:
    // `question`: the words of the question about a hung page.
    WebViewRecovery(Win32WebviewWindow& window, HungPageTexts question);
    WebViewRecovery(const WebViewRecovery&) = delete;
    WebViewRecovery& operator=(const WebViewRecovery&) = delete;

    // Subscribes to the web view's navigation and process events, apart from the window's own
    // handlers, so that nothing the window does with an event keeps it from recovery. A refused
    // registration is logged; recovery then goes without that event.
    void attach(wv2::ICoreWebView2* webview);
    // A message of the window's: true when it was one of ours.
    bool on_window_message(UINT msg, WPARAM wp);
    // Whether the web view attached last tells of the runtime's own dialogs.
    bool hears_dialogs() const { return hears_dialogs_; }
    // The re-creation asked for has ended, with the error that stopped it if any.
    void on_recreated(const std::optional<Error>& error);
    // The web view is being closed. Unless it is for a re-creation this recovery asked for, the
    // window is going away: nothing more is done for it, and no timer or watch is left running.
    void on_webview_closed();

private:
    static constexpr UINT kRecoverMessage = WM_APP + 1;
    static constexpr UINT kNetworkChangedMessage = WM_APP + 2;
    static constexpr UINT kAskMessage = WM_APP + 3;
    enum class Deferred : WPARAM { reload_home, recreate };
    // The question is waiting for its message, or its dialog is up.
    enum class Question { none, posted, shown };

    void on_process_failed(int kind);
    // The runtime shows the page's alert, confirm, prompt and leave question itself and says so
    // only through the DevTools protocol; while one is up the page waits on the operator.
    void watch_dialogs(wv2::ICoreWebView2* webview);
    void on_dialog(bool opened, unsigned generation,
                   wv2::ICoreWebView2DevToolsProtocolEventReceivedEventArgs* args);
    // Dialogs the renderer took along when it went (or the web view closed) are over.
    void forget_dialogs();
    void on_navigation_starting(wv2::ICoreWebView2NavigationStartingEventArgs* args);
    void on_navigation_completed(wv2::ICoreWebView2NavigationCompletedEventArgs* args);
    void on_download_starting(wv2::ICoreWebView2DownloadStartingEventArgs* args);
    void handle(const core::recovery::Event& event);
    void carry_out(const core::recovery::Action& action);
    void stop_timer();
    void stop_hang_timer();
    // WebView2 never says that a page answers again; a script of ours that comes back is that
    // answer. One at a time; the runtime drops the completions of a document that is gone, so
    // one not answered within kProbePatience is forgotten and, while the page counts as hung,
    // sent anew.
    void probe();
    void forget_probe();
    void ask_operator();
    void close_question();
    void end_hung_process();
    void terminate_renderer(DWORD pid);
    void crash_renderer();
    void show_failure_page(const core::recovery::Action& action);

    // The main-frame navigation started and not yet completed.
    struct Navigation {
        UINT64 id = 0;
        std::string url;
    };

    Win32WebviewWindow& window_;
    core::WindowAddresses addresses_;
    core::recovery::Machine machine_;
    std::optional<Navigation> navigation_;
    // What the navigation of that id was answered with, refused as not a page.
    std::optional<std::pair<UINT64, std::string>> refused_answer_;
    bool retry_timer_ = false;
    bool hang_timer_ = false;
    bool probing_ = false;
    unsigned probes_ = 0; // numbers the probes: only the latest one's answer counts
    // Between start_hang_timer and the stop_hang_timer or close_question that ends the hang.
    bool hang_open_ = false;
    // Counts the web views closed: an answer from an earlier one is dropped.
    unsigned webviews_closed_ = 0;
    bool hears_dialogs_ = false;
    unsigned dialogs_open_ = 0; // reported opened and not yet closed, in the current web view
    HungPageQuestion question_;
    Question question_state_ = Question::none;
    bool ask_again_ = false; // asked while the previous dialog was still going down
    bool recreation_asked_ = false;
    std::wstring reload_address_; // of a reload_home waiting for its message
    NetworkWatch network_;
};

} // namespace shell::win32
