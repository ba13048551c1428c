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
#include <cwctype>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/addresses.h"
#include "core/failure_page.h"
#include "core/log.h"
#include "core/navigation.h"
#include "win32/co_string.h"
#include "win32/com_ptr.h"
#include "win32/handle.h"
#include "win32/handlers.h"
#include "win32/text.h"
#include "win32/webview_window.h"

namespace shell::win32 {
namespace {

constexpr UINT_PTR kRetryTimer = 1;
constexpr UINT_PTR kHangTimer = 2;
constexpr UINT_PTR kProbeTimer = 3;
constexpr std::chrono::milliseconds kProbePatience{2000};

// Windows calls this on a thread of its own, so it only signals the watch and leaves the recovery
// state, which has no lock, alone.
void NETIOAPI_API_ on_interface_change(PVOID context, PMIB_IPINTERFACE_ROW,
                                       MIB_NOTIFICATION_TYPE type) noexcept {
    // An interface that went away cannot bring the service back.
    if (type == MibDeleteInstance) return;
    static_cast<const NetworkWatch*>(context)->notify();
}

void log_line(const std::string& line) { core::log_line(core::LogLevel::warning, line); }

// A Content-Disposition whose type is "attachment".
bool is_attachment(std::wstring_view disposition) {
    const auto end = disposition.find(L';');
    auto type = disposition.substr(0, end);
    while (!type.empty() && (type.front() == L' ' || type.front() == L'\t'))
        type.remove_prefix(1);
    while (!type.empty() && (type.back() == L' ' || type.back() == L'\t'))
        type.remove_suffix(1);
    constexpr std::wstring_view kAttachment = L"attachment";
    if (type.size() != kAttachment.size()) return false;
    for (std::size_t i = 0; i < type.size(); ++i)
        if (std::towlower(type[i]) != kAttachment[i]) return false;
    return true;
}

std::string with_kind(const char* what, int kind) {
    return std::string(what) + " (kind " + std::to_string(kind) + ")";
}

} // namespace

namespace rc = core::recovery;

// A kind without a case of its own counts as a helper process, and its number stays in the text to
// identify it.
rc::Event process_failure_event(int kind) {
    switch (kind) {
    case wv2::kBrowserProcessExited:
        return rc::BrowserProcessGone{with_kind("browser process exited", kind)};
    case wv2::kRenderProcessExited:
        return rc::ContentProcessGone{with_kind("render process exited", kind)};
    case wv2::kRenderProcessUnresponsive:
        return rc::PageUnresponsive{with_kind("render process unresponsive", kind)};
    case 3: // COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED
        return rc::HelperProcessGone{with_kind("frame render process exited", kind)};
    case 6: // COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED
        return rc::HelperProcessGone{with_kind("GPU process exited", kind)};
    default:
        return rc::HelperProcessGone{with_kind("helper process exited", kind)};
    }
}

// Certificate errors count as unreachable along with timeouts and lost connections. Statuses not
// listed count as answered, among them kWebErrorUnknown, which on_navigation_completed uses when
// the status cannot be read.
rc::LoadFailure load_failure(int status) {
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
        return rc::LoadFailure::unreachable;
    case wv2::kWebErrorOperationCanceled:
        return rc::LoadFailure::cancelled;
    default:
        return rc::LoadFailure::answered;
    }
}

// --- network changes -------------------------------------------------------------------------

bool NetworkWatch::start(HWND target, UINT message) {
    // schedule_retry calls this each time, so a repeated start must be harmless; a second
    // registration would overwrite handle_ and leave the first impossible to cancel.
    if (watching_) return true;
    // Stored before registering, because a callback can run on another thread before the
    // registration call has returned.
    target_ = target;
    message_ = message;
    // FALSE asks for no initial notification; with one, merely starting the watch would look like
    // a network change.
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

WebViewRecovery::WebViewRecovery(Win32WebviewWindow& window, HungPageTexts question)
    : window_(window),
      addresses_(core::window_addresses(window.config(), core::LocalOrigin::named_host)),
      machine_(addresses_, {.error_page_is_own_load = false, .hung_page_recreates = true}),
      question_(std::move(question)) {}

// This can be re-entered: when an action fails, carry_out may call handle with a new event, whose
// actions then run before the rest of the outer list. The steady clock keeps the machine's timing
// independent of changes to the system time.
void WebViewRecovery::handle(const rc::Event& event) {
    for (const auto& action : machine_.handle(event, std::chrono::steady_clock::now()))
        carry_out(action);
}

void WebViewRecovery::carry_out(const rc::Action& action) {
    using Kind = rc::Action::Kind;
    HWND hwnd = window_.hwnd();
    switch (action.kind) {
    case Kind::log:
        core::log_line(action.level, action.text);
        break;
    case Kind::reload_home:
        // Outside the runtime's own callback, as the re-creation.
        reload_address_ = widen(action.text);
        if (hwnd) PostMessageW(hwnd, kRecoverMessage, WPARAM(Deferred::reload_home), 0);
        break;
    case Kind::recreate_web_view:
        // The dead controller is closed and replaced outside the runtime's own callback.
        recreation_asked_ = true;
        if (hwnd) PostMessageW(hwnd, kRecoverMessage, WPARAM(Deferred::recreate), 0);
        break;
    case Kind::schedule_retry:
        if (!hwnd) break;
        SetTimer(hwnd, kRetryTimer,
                 static_cast<UINT>(std::chrono::milliseconds(action.pause).count()), nullptr);
        retry_timer_ = true;
        if (!network_.start(hwnd, kNetworkChangedMessage))
            log_line("outage: network changes cannot be watched; retrying on the timer only");
        break;
    case Kind::retry_now: {
        stop_timer();
        auto* webview = window_.webview();
        const HRESULT hr =
            webview ? webview->Navigate(widen(action.text).c_str()) : HRESULT(E_POINTER);
        if (FAILED(hr)) handle(rc::RetryNotStarted{hresult_text(hr)});
        break;
    }
    case Kind::stop_retrying:
        stop_timer();
        network_.stop();
        break;
    case Kind::start_hang_timer:
        if (!hwnd) break;
        SetTimer(hwnd, kHangTimer,
                 static_cast<UINT>(std::chrono::milliseconds(action.pause).count()), nullptr);
        hang_timer_ = true;
        hang_open_ = true;
        probe();
        break;
    case Kind::stop_hang_timer:
        hang_open_ = false;
        stop_hang_timer();
        break;
    case Kind::ask_operator:
        if (question_state_ == Question::shown) {
            ask_again_ = true;
            break;
        }
        // The dialog's loop runs from a message of our own, outside the runtime's callbacks.
        question_state_ = Question::posted;
        if (hwnd) PostMessageW(hwnd, kAskMessage, 0, 0);
        break;
    case Kind::close_question:
        hang_open_ = false;
        close_question();
        break;
    case Kind::end_hung_process:
        end_hung_process();
        break;
    case Kind::show_failure_page:
        show_failure_page(action);
        break;
    }
}

// In place of the runtime's error page, at once: the page's own load must start before any
// navigation that comes after this failure. Its document is about:blank, with no address in it.
void WebViewRecovery::show_failure_page(const rc::Action& action) {
    auto* webview = window_.webview();
    const std::string home =
        core::window_addresses(window_.config(), core::LocalOrigin::named_host).home;
    const HRESULT hr =
        webview ? webview->NavigateToString(
                      widen(core::failure_page_html(action.page, action.pause, home)).c_str())
                : HRESULT(E_POINTER);
    if (FAILED(hr)) log_line("recovery: the failure page could not be shown: " + hresult_text(hr));
}

void WebViewRecovery::stop_timer() {
    if (retry_timer_ && window_.hwnd()) KillTimer(window_.hwnd(), kRetryTimer);
    retry_timer_ = false;
}

void WebViewRecovery::stop_hang_timer() {
    if (hang_timer_ && window_.hwnd()) KillTimer(window_.hwnd(), kHangTimer);
    hang_timer_ = false;
}

void WebViewRecovery::probe() {
    auto* webview = window_.webview();
    if (probing_ || !webview || !window_.hwnd()) return;
    auto answered = ScriptCompleted::make([this, probe = ++probes_](HRESULT error, LPCWSTR) {
        // Forgotten since, or sent to an earlier web view.
        if (!probing_ || probe != probes_) return S_OK;
        forget_probe();
        if (SUCCEEDED(error)) handle(rc::PageAnswering{});
        return S_OK;
    });
    probing_ = SUCCEEDED(webview->ExecuteScript(L"0", answered.get()));
    if (probing_)
        SetTimer(window_.hwnd(), kProbeTimer, static_cast<UINT>(kProbePatience.count()), nullptr);
}

void WebViewRecovery::forget_probe() {
    if (probing_ && window_.hwnd()) KillTimer(window_.hwnd(), kProbeTimer);
    probing_ = false;
    ++probes_;
}

// ask runs a message loop, so other members of this class can run before it returns.
// question_state_ is therefore set on both sides of the call, and the window handle is read afresh
// afterwards.
void WebViewRecovery::ask_operator() {
    question_state_ = Question::shown;
    const auto outcome = question_.ask(window_.hwnd());
    question_state_ = Question::none;
    // close_question clears ask_again_, so a request still set here was made after the last such
    // call. Reading it also resets it, which keeps one request from reopening the dialog twice.
    if (std::exchange(ask_again_, false) && window_.hwnd()) {
        question_state_ = Question::posted;
        PostMessageW(window_.hwnd(), kAskMessage, 0, 0);
    }
    using Outcome = HungPageQuestion::Outcome;
    // A dialog taken down by close() carries no decision by the operator, so the machine gets no
    // event.
    if (outcome == Outcome::closed || !window_.hwnd()) return;
    if (outcome == Outcome::failed)
        log_line("recovery: the question could not be shown; waiting for the page");
    if (outcome == Outcome::go_home)
        handle(rc::OperatorGoesHome{});
    else
        handle(rc::OperatorWaits{});
}

// A posted message cannot be taken back, so resetting the state makes on_window_message ignore it
// when it arrives. For a dialog already shown, the state stays until ask returns and ask_operator
// resets it.
void WebViewRecovery::close_question() {
    ask_again_ = false;
    if (question_state_ == Question::posted)
        question_state_ = Question::none;
    else if (question_state_ == Question::shown)
        question_.close();
}

namespace {

// The renderer that runs this web view's main frame: the only renderer with a main frame, or the
// only one whose main frame shows `source`. Nothing when that is not certain.
std::optional<DWORD> main_frame_renderer(wv2::ICoreWebView2ProcessExtendedInfoCollection* infos,
                                         const std::wstring& source) {
    UINT32 count = 0;
    if (FAILED(infos->get_Count(&count))) return std::nullopt;
    std::vector<std::pair<DWORD, std::wstring>> candidates; // pid, its main frame's address
    for (UINT32 i = 0; i < count; ++i) {
        ComPtr<wv2::ICoreWebView2ProcessExtendedInfo> info;
        ComPtr<wv2::ICoreWebView2ProcessInfo> process;
        ComPtr<wv2::ICoreWebView2FrameInfoCollection> frames;
        ComPtr<wv2::ICoreWebView2FrameInfoCollectionIterator> it;
        INT32 pid = 0;
        int kind = -1;
        if (FAILED(infos->GetValueAtIndex(i, info.put())) || !info ||
            FAILED(info->get_ProcessInfo(process.put())) || !process ||
            FAILED(process->get_Kind(&kind)) || kind != wv2::kProcessKindRenderer ||
            FAILED(process->get_ProcessId(&pid)) || pid <= 0 ||
            FAILED(info->get_AssociatedFrameInfos(frames.put())) || !frames ||
            FAILED(frames->GetIterator(it.put())) || !it)
            continue;
        BOOL has = FALSE;
        for (it->get_HasCurrent(&has); has; it->MoveNext(&has)) {
            ComPtr<wv2::ICoreWebView2FrameInfo> frame;
            if (FAILED(it->GetCurrent(frame.put())) || !frame) break;
            int frame_kind = -1;
            auto frame2 = frame.query<wv2::ICoreWebView2FrameInfo2>();
            if (!frame2 || FAILED(frame2->get_FrameKind(&frame_kind)) ||
                frame_kind != wv2::kFrameKindMainFrame)
                continue;
            CoString shown;
            frame->get_Source(shown.put());
            candidates.emplace_back(static_cast<DWORD>(pid), shown.get() ? shown.str() : L"");
        }
    }
    if (candidates.size() == 1) return candidates.front().first;
    std::optional<DWORD> found;
    for (const auto& [pid, shown] : candidates) {
        if (shown != source) continue;
        if (found) return std::nullopt;
        found = pid;
    }
    return found;
}

} // namespace

// The page's renderer is ended from outside, as the task manager would: WebView2 reports it gone
// and writes no crash report, so the page's memory (order data) stays on the terminal. Only
// where the runtime cannot list its processes, or the main frame's renderer is not certain, is
// it made to crash with Page.crash instead, from the renderer's I/O thread, which a hung script
// does not hold. Either way the report of the render process gone brings home; a refusal, at
// once or in a completion, leaves the renderer as it was.
void WebViewRecovery::end_hung_process() {
    const auto environment = ComPtr<wv2::ICoreWebView2Environment>::retain(window_.environment())
                                 .query<wv2::ICoreWebView2Environment13>();
    if (environment) {
        auto listed = ProcessInfosCompleted::make(
            [this, closed = webviews_closed_](
                HRESULT error, wv2::ICoreWebView2ProcessExtendedInfoCollection* infos) {
                if (closed != webviews_closed_) return S_OK;
                const auto pid = SUCCEEDED(error) && infos
                                     ? main_frame_renderer(infos, window_.source())
                                     : std::nullopt;
                if (pid)
                    terminate_renderer(*pid);
                else
                    crash_renderer();
                return S_OK;
            });
        if (SUCCEEDED(environment->GetProcessExtendedInfos(listed.get()))) return;
    }
    crash_renderer();
}

void WebViewRecovery::terminate_renderer(DWORD pid) {
    core::log_line(core::LogLevel::info,
                   "recovery: ending the renderer process " + std::to_string(pid));
    const UniqueKernelHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, pid));
    if (!process || !TerminateProcess(process.get(), 1))
        handle(rc::HungProcessNotEnded{win32_error_text(GetLastError())});
}

void WebViewRecovery::crash_renderer() {
    auto* webview = window_.webview();
    auto done = DevToolsCompleted::make([this, closed = webviews_closed_](HRESULT error, LPCWSTR) {
        if (FAILED(error) && closed == webviews_closed_)
            handle(rc::HungProcessNotEnded{hresult_text(error)});
        return S_OK;
    });
    const HRESULT hr = webview
                           ? webview->CallDevToolsProtocolMethod(L"Page.crash", L"{}", done.get())
                           : HRESULT(E_POINTER);
    if (FAILED(hr)) handle(rc::HungProcessNotEnded{hresult_text(hr)});
}

void WebViewRecovery::attach(wv2::ICoreWebView2* webview) {
    const auto refused = [](const char* what, HRESULT hr) {
        if (FAILED(hr)) log_line("recovery: " + std::string(what) + " failed: " + hresult_text(hr));
    };
    EventRegistrationToken token;
    refused("add_NavigationStarting",
            webview->add_NavigationStarting(
                NavigationStarting::make([this](wv2::ICoreWebView2*,
                                                wv2::ICoreWebView2NavigationStartingEventArgs* args)
                                             -> HRESULT {
                    if (args) on_navigation_starting(args);
                    return S_OK;
                }).get(),
                &token));
    refused(
        "add_NavigationCompleted",
        webview->add_NavigationCompleted(
            NavigationCompleted::make([this](wv2::ICoreWebView2*,
                                             wv2::ICoreWebView2NavigationCompletedEventArgs* args)
                                          -> HRESULT {
                if (args) on_navigation_completed(args);
                return S_OK;
            }).get(),
            &token));
    // A main-frame answer the runtime would download instead of showing.
    if (const auto later =
            ComPtr<wv2::ICoreWebView2>::retain(webview).query<wv2::ICoreWebView2_4>())
        refused("add_DownloadStarting",
                later->add_DownloadStarting(
                    DownloadStarting::make([this](wv2::ICoreWebView2*,
                                                  wv2::ICoreWebView2DownloadStartingEventArgs* args)
                                               -> HRESULT {
                        if (args) on_download_starting(args);
                        return S_OK;
                    }).get(),
                    &token));
    refused(
        "add_ProcessFailed",
        webview->add_ProcessFailed(
            ProcessFailed::make([this](wv2::ICoreWebView2*,
                                       wv2::ICoreWebView2ProcessFailedEventArgs* args) -> HRESULT {
                int kind = -1;
                if (args && SUCCEEDED(args->get_ProcessFailedKind(&kind))) on_process_failed(kind);
                return S_OK;
            }).get(),
            &token));
    watch_dialogs(webview);
}

void WebViewRecovery::watch_dialogs(wv2::ICoreWebView2* webview) {
    hears_dialogs_ = false;
    const auto refused = [](const std::string& what, HRESULT hr) {
        if (FAILED(hr))
            log_line("recovery: " + what + " failed: " + hresult_text(hr) +
                     "; a page's dialog counts as a hang");
        return FAILED(hr);
    };
    for (const bool opened : {true, false}) {
        const wchar_t* name =
            opened ? L"Page.javascriptDialogOpening" : L"Page.javascriptDialogClosed";
        ComPtr<wv2::ICoreWebView2DevToolsProtocolEventReceiver> receiver;
        if (refused("GetDevToolsProtocolEventReceiver(" + narrow(name) + ")",
                    webview->GetDevToolsProtocolEventReceiver(name, receiver.put())) ||
            !receiver)
            return;
        EventRegistrationToken token;
        if (refused("add_DevToolsProtocolEventReceived",
                    receiver->add_DevToolsProtocolEventReceived(
                        DevToolsEventReceived::make(
                            [this, opened, generation = webviews_closed_](
                                wv2::ICoreWebView2*,
                                wv2::ICoreWebView2DevToolsProtocolEventReceivedEventArgs* args) {
                                on_dialog(opened, generation, args);
                                return S_OK;
                            })
                            .get(),
                        &token)))
            return;
    }
    // The Page domain's events come only once it is enabled.
    auto enabled = DevToolsCompleted::make(
        [refused, generation = webviews_closed_, this](HRESULT error, LPCWSTR) {
            if (generation == webviews_closed_) hears_dialogs_ = !refused("Page.enable", error);
            return S_OK;
        });
    refused("Page.enable",
            webview->CallDevToolsProtocolMethod(L"Page.enable", L"{}", enabled.get()));
}

void WebViewRecovery::on_dialog(bool opened, unsigned generation,
                                wv2::ICoreWebView2DevToolsProtocolEventReceivedEventArgs* args) {
    if (generation != webviews_closed_) return;
    CoString params;
    if (args) args->get_ParameterObjectAsJson(params.put());
    window_.on_page_dialog(opened, params.get() ? narrow(params.str()) : std::string());
    if (opened) {
        ++dialogs_open_;
        handle(rc::DialogShown{});
    } else if (dialogs_open_ > 0) {
        --dialogs_open_;
        handle(rc::DialogClosed{});
    }
}

void WebViewRecovery::forget_dialogs() {
    while (dialogs_open_ > 0) {
        --dialogs_open_;
        handle(rc::DialogClosed{});
    }
}

void WebViewRecovery::on_process_failed(int kind) {
    handle(process_failure_event(kind));
    if (kind == wv2::kRenderProcessExited || kind == wv2::kBrowserProcessExited) forget_dialogs();
    // Reported again while the page hangs: a probe that failed is sent anew.
    if (kind == wv2::kRenderProcessUnresponsive) probe();
}

void WebViewRecovery::on_recreated(const std::optional<Error>& error) {
    // Cleared before the event is handled: if the machine answers with another re-creation,
    // carry_out sets the flag again, and clearing it afterwards would lose that.
    recreation_asked_ = false;
    handle(rc::WebViewRecreated{error ? std::optional(error->message) : std::nullopt});
}

void WebViewRecovery::on_webview_closed() {
    if (!recreation_asked_) handle(rc::WindowClosing{});
    forget_dialogs();
    stop_timer();
    stop_hang_timer();
    forget_probe();
    hang_open_ = false;
    ++webviews_closed_;
    // Navigation ids start anew in the next web view.
    navigation_.reset();
    refused_answer_.reset();
    network_.stop();
}

void WebViewRecovery::on_navigation_starting(wv2::ICoreWebView2NavigationStartingEventArgs* args) {
    // Refused by the window's handler, which runs first: it never starts.
    BOOL cancelled = FALSE;
    if (SUCCEEDED(args->get_Cancel(&cancelled)) && cancelled) return;
    CoString uri;
    UINT64 id = 0;
    if (FAILED(args->get_Uri(uri.put())) || FAILED(args->get_NavigationId(&id))) return;
    navigation_ = Navigation{.id = id, .url = narrow(uri.str())};
    refused_answer_.reset();
    handle(rc::LoadStarted{.url = navigation_->url, .id = id});
}

void WebViewRecovery::on_navigation_completed(
    wv2::ICoreWebView2NavigationCompletedEventArgs* args) {
    BOOL success = FALSE;
    if (FAILED(args->get_IsSuccess(&success))) return;
    UINT64 id = 0;
    const auto known = SUCCEEDED(args->get_NavigationId(&id)) ? std::optional(id) : std::nullopt;
    if (navigation_ && known == navigation_->id) navigation_.reset();
    auto refused = refused_answer_ && known == refused_answer_->first
                       ? std::optional(std::exchange(refused_answer_, std::nullopt)->second)
                       : std::nullopt;
    if (refused && !success) {
        handle(rc::LoadFailed{.url = narrow(window_.source()),
                              .id = known,
                              .failure = rc::LoadFailure::not_a_page,
                              .detail = std::move(*refused)});
        return;
    }
    if (success) {
        // The answer's status, where the runtime tells it: 502 to 504 from the service is an
        // outage even though its page is shown.
        ComPtr<wv2::ICoreWebView2NavigationCompletedEventArgs2> args2;
        int status = 0;
        if (SUCCEEDED(
                args->QueryInterface(__uuidof(wv2::ICoreWebView2NavigationCompletedEventArgs2),
                                     reinterpret_cast<void**>(args2.put()))) &&
            args2 && SUCCEEDED(args2->get_HttpStatusCode(&status)) && status > 0)
            handle(rc::MainFrameAnswered{
                .url = narrow(window_.source()), .id = known, .status = status});
        handle(rc::LoadFinished{.id = known});
        return;
    }
    int status = 0;
    if (FAILED(args->get_WebErrorStatus(&status))) status = wv2::kWebErrorUnknown;
    // The completion names no address; the machine takes its navigation's, else the source.
    handle(rc::LoadFailed{.url = narrow(window_.source()),
                          .id = known,
                          .failure = load_failure(status),
                          .detail = "web error " + std::to_string(status)});
}

// The main frame's own navigation turned into a download: its answer is not a page. At the home
// it is never saved, and the navigation's failure that follows counts as not a page. A download
// of a link's `download` attribute comes with no navigation, and one of any other address (a
// report the page links to) is the runtime's as any other.
void WebViewRecovery::on_download_starting(wv2::ICoreWebView2DownloadStartingEventArgs* args) {
    ComPtr<wv2::ICoreWebView2DownloadOperation> operation;
    CoString uri;
    if (!navigation_ || FAILED(args->get_DownloadOperation(operation.put())) || !operation ||
        FAILED(operation->get_Uri(uri.put())) || !uri.get())
        return;
    const std::string url = narrow(uri.str());
    if (url != navigation_->url || core::unshown_answer_is_download(addresses_, url)) return;
    if (const HRESULT hr = args->put_Cancel(TRUE); FAILED(hr)) {
        log_line("recovery: the download of the page's answer could not be refused: " +
                 hresult_text(hr));
        return;
    }
    CoString type;
    CoString disposition;
    operation->get_MimeType(type.put());
    operation->get_ContentDisposition(disposition.put());
    const std::string type_text = type.get() && *type.get() ? narrow(type.str()) : "no type";
    refused_answer_.emplace(
        navigation_->id,
        type_text + (disposition.get() && is_attachment(disposition.str()) ? ", attachment" : ""));
}

bool WebViewRecovery::on_window_message(UINT msg, WPARAM wp) {
    switch (msg) {
    case WM_TIMER:
        if (wp == kProbeTimer) {
            forget_probe();
            if (hang_open_) probe();
            return true;
        }
        if (wp == kHangTimer) {
            stop_hang_timer();
            handle(rc::HangTimerFired{});
            return true;
        }
        if (wp != kRetryTimer) return false;
        stop_timer();
        handle(rc::RetryTimerFired{});
        return true;
    case kAskMessage:
        if (question_state_ == Question::posted && window_.hwnd()) ask_operator();
        return true;
    case kRecoverMessage:
        if (!window_.hwnd()) return true;
        if (static_cast<Deferred>(wp) == Deferred::recreate) {
            window_.recreate_webview();
        } else if (auto* webview = window_.webview()) {
            if (const HRESULT hr = webview->Navigate(reload_address_.c_str()); FAILED(hr))
                log_line("recovery: navigating home failed: " + hresult_text(hr));
        }
        return true;
    case kNetworkChangedMessage:
        handle(rc::NetworkBack{});
        return true;
    default:
        return false;
    }
}

} // namespace shell::win32
