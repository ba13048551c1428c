/*
 * Keeps a window's web view usable when its page cannot load, its web process ends or it stops
 * answering. Signals of the view, two timers, the network monitor and the operator's answer are
 * turned into events; handle gives each to the state machine and carry_out performs the actions
 * that come back. The decisions are the machine's, while this code holds the GLib resources they
 * need. A main-frame answer refused in on_decide_policy leaves its reason in refused_answer_ for
 * on_load_failed, and page_shown_ tells the failure handlers whether a page of ours replaced the
 * engine's. Everything ends in stop, reached from the view's destroy or the destructor.
 */
#include "gtk/recovery.h"

#include <cstdio>
#include <string>
#include <utility>

#include "core/addresses.h"
#include "core/failure_page.h"
#include "core/log.h"
#include "core/navigation.h"
#include "gtk/engine_processes.h"
#include "gtk/gobject_ptr.h"

namespace shell::gtk {
namespace {

using core::recovery::LoadFailure;

// How a failed load counts: the service could not be reached, the load was called off (WebKit
// shows no error page for these three), or anything else.
LoadFailure failure_kind(const GError* error) {
    // No error, or one not recognised below, counts as answered: only known signs of an outage are
    // called unreachable.
    if (!error) return LoadFailure::answered;
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(error, WEBKIT_POLICY_ERROR,
                        WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
        g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD))
        return LoadFailure::cancelled;
    // Any code of these two domains counts: a name that does not resolve or a failed TLS handshake
    // leaves no page to show.
    if (error->domain == G_RESOLVER_ERROR || error->domain == G_TLS_ERROR)
        return LoadFailure::unreachable;
    // This domain covers far more than the network, so only connection faults are picked out. A
    // timeout is unreachable, while a file not found is answered.
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
        case G_IO_ERROR_CONNECTION_REFUSED:
        case G_IO_ERROR_HOST_UNREACHABLE:
        case G_IO_ERROR_NETWORK_UNREACHABLE:
        case G_IO_ERROR_TIMED_OUT:
        case G_IO_ERROR_CONNECTION_CLOSED: // also G_IO_ERROR_BROKEN_PIPE
        case G_IO_ERROR_PARTIAL_INPUT:     // the connection went away mid-response
            return LoadFailure::unreachable;
        default:
            return LoadFailure::answered;
        }
    }
    if (error->domain == WEBKIT_NETWORK_ERROR && (error->code == WEBKIT_NETWORK_ERROR_TRANSPORT ||
                                                  error->code == WEBKIT_NETWORK_ERROR_FAILED))
        return LoadFailure::unreachable;
    return LoadFailure::answered;
}

// Gives domain, code and message for the log, such as "g-io-error-quark 24: Socket I/O timed out".
std::string error_text(const GError* error) {
    if (!error) return "no error given";
    return std::string(g_quark_to_string(error->domain)) + " " + std::to_string(error->code) +
           ": " + (error->message ? error->message : "");
}

const char* reason_text(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
        return "web content process crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
        return "web content process exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
        return "web content process was ended";
    }
    // Reached for a reason the switch does not name, which a newer WebKitGTK may report.
    return "web content process ended";
}

// The address is null before the first load; an empty string stands for it.
std::string view_uri(WebKitWebView* view) {
    const gchar* uri = webkit_web_view_get_uri(view);
    return uri ? uri : "";
}

} // namespace

// machine_ is built from addresses_, so addresses_ must be initialised before it. Each handler
// gets this object as its data, which lets stop remove them all from the view with one call.
WebViewRecovery::WebViewRecovery(WebKitWebView* view, const WindowConfig& config,
                                 HungPageTexts question)
    : view_(view), addresses_(core::window_addresses(config, core::LocalOrigin::custom_scheme)),
      machine_(addresses_, {.error_page_is_own_load = true}), question_(std::move(question)) {
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_terminated), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
    g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(on_tls_errors), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view_, "notify::is-web-process-responsive", G_CALLBACK(on_responsive_changed),
                     this);
    g_signal_connect(view_, "destroy", G_CALLBACK(on_view_destroyed), this);
}

WebViewRecovery::~WebViewRecovery() { stop(); }

// The way in for every event. Actions are carried out in the order the machine lists them, and the
// steady clock keeps its waits free of changes to the system time.
void WebViewRecovery::handle(const core::recovery::Event& event) {
    for (const auto& action : machine_.handle(event, std::chrono::steady_clock::now()))
        carry_out(action);
}

void WebViewRecovery::carry_out(const core::recovery::Action& action) {
    using Kind = core::recovery::Action::Kind;
    switch (action.kind) {
    case Kind::log:
        core::log_line(action.level, action.text);
        break;
    case Kind::reload_home:
    // Both load the address in the action's text. A retry still waiting is dropped first, or it
    // would fire into the load begun here.
    case Kind::retry_now:
        stop_timer();
        webkit_web_view_load_uri(view_, action.text.c_str());
        break;
    case Kind::recreate_web_view:
        // Never asked for: WebKitGTK has no browser process apart from this one.
        break;
    case Kind::schedule_retry:
        // Replaces a retry already waiting, so there is at most one and retry_source_ names it.
        stop_timer();
        retry_source_ =
            g_timeout_add_seconds(static_cast<guint>(action.pause.count()), on_retry_timer, this);
        // Connected at the first retry and kept over the following ones; without the check each
        // retry would add a handler and one network change would be reported several times. The
        // monitor is GLib's shared one, so it is only borrowed.
        if (!monitor_) {
            monitor_ = g_network_monitor_get_default();
            g_signal_connect(monitor_, "network-changed", G_CALLBACK(on_network_changed), this);
        }
        break;
    case Kind::stop_retrying:
        // Ends both ways a retry can start, the timer and the network coming back.
        stop_timer();
        stop_watching();
        break;
    case Kind::start_hang_timer:
        // Starts the wait afresh, so two hang timers never run together.
        stop_hang_timer();
        hang_source_ =
            g_timeout_add_seconds(static_cast<guint>(action.pause.count()), on_hang_timer, this);
        break;
    case Kind::stop_hang_timer:
        stop_hang_timer();
        break;
    case Kind::ask_operator:
        ask_operator();
        break;
    case Kind::close_question:
        question_.close();
        break;
    case Kind::end_hung_process:
        // Reported through web-process-terminated, which brings the home page.
        webkit_web_view_terminate_web_process(view_);
        break;
    case Kind::show_failure_page: {
        // As the failed address's content, the way the engine shows its own error page; the
        // page script comes with it like with any document.
        const std::string html =
            core::failure_page_html(action.page, action.pause, addresses_.home);
        webkit_web_view_load_alternate_html(view_, html.c_str(), action.text.c_str(), nullptr);
        // Read by on_load_failed and on_tls_errors once handle returns, to tell the engine that
        // its own error page is not wanted.
        page_shown_ = true;
        break;
    }
    }
}

// Shows the question over the view's window, or without a parent when the view is in none. The
// answer comes later as an event through handle; any answer but going home counts as waiting. The
// callback holds this object, so stop closes the question.
void WebViewRecovery::ask_operator() {
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view_));
    question_.show(GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr, [this](auto answer) {
        if (answer == HungPageDialog::Answer::go_home)
            handle(core::recovery::OperatorGoesHome{});
        else
            handle(core::recovery::OperatorWaits{});
    });
}

// The id is zeroed as the source is removed, so a second call does nothing; GLib complains when
// asked to remove an id that is gone.
void WebViewRecovery::stop_timer() {
    if (retry_source_) g_source_remove(std::exchange(retry_source_, 0));
}

void WebViewRecovery::stop_hang_timer() {
    if (hang_source_) g_source_remove(std::exchange(hang_source_, 0));
}

// Only our handlers are taken off, as the monitor belongs to GLib. The null left behind lets a
// later schedule_retry connect again.
void WebViewRecovery::stop_watching() {
    if (monitor_) g_signal_handlers_disconnect_by_data(std::exchange(monitor_, nullptr), this);
}

// Nothing of ours may run once the view is going away: no timer, no handler.
void WebViewRecovery::stop() noexcept {
    // The view's destroy and the destructor both come here. The second call returns at once,
    // before it touches a view that may no longer exist.
    if (stopped_) return;
    stopped_ = true;
    try {
        // The machine hears of the closing first, while timers and view are still in place for its
        // actions. The steps after it run even if this throws, so no callback is left holding this
        // object.
        handle(core::recovery::WindowClosing{});
    } catch (...) {
        core::log_line(core::LogLevel::error, "outage recovery failed");
    }
    stop_timer();
    stop_hang_timer();
    question_.close();
    stop_watching();
    g_signal_handlers_disconnect_by_data(view_, this);
}

void WebViewRecovery::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                    gpointer self) noexcept {
    try {
        // Comes before the machine is told, so an exception from recovery cannot skip it.
        reap_adopted_soon();
        static_cast<WebViewRecovery*>(self)->handle(
            core::recovery::ContentProcessGone{reason_text(reason)});
    } catch (...) {
        core::log_line(core::LogLevel::error, "renderer recovery failed");
    }
}

// A main-frame answer the engine would save rather than show is refused here when it stands in
// for the home page; the load then fails, and recovery hears of it as such. Elsewhere it is the
// page's download and left to the engine. Every other main-frame answer's status goes to it.
gboolean WebViewRecovery::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                           WebKitPolicyDecisionType type, gpointer self) noexcept {
    // FALSE leaves a decision to the engine. Navigations and new windows are not judged here, only
    // answers that have arrived.
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    try {
        auto* r = static_cast<WebViewRecovery*>(self);
        auto* answer = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        // Frames, images and scripts inside the page go their usual way; only the answer for the
        // page itself matters to recovery.
        if (!webkit_response_policy_decision_is_main_frame_main_resource(answer)) return FALSE;
        WebKitURIResponse* response = webkit_response_policy_decision_get_response(answer);
        char* raw_disposition = nullptr;
        SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
        const bool has_disposition = headers && soup_message_headers_get_content_disposition(
                                                    headers, &raw_disposition, nullptr);
        // Takes over the string libsoup allocated; it stays null when there is no such header, and
        // freeing null does nothing.
        const GCharPtr disposition(raw_disposition);
        // The header's type is compared without regard to case, so "Attachment; filename=a.pdf"
        // counts as well, while "inline" does not.
        const bool attachment = has_disposition && disposition &&
                                g_ascii_strcasecmp(disposition.get(), "attachment") == 0;
        const char* uri = webkit_uri_response_get_uri(response);
        // Being a type the engine can show is not enough: an HTML answer marked as attachment
        // would be saved, so it goes on to the checks below.
        if (webkit_response_policy_decision_is_mime_type_supported(answer) && !attachment) {
            r->handle(core::recovery::MainFrameAnswered{
                .url = uri ? uri : "",
                .id = {},
                .status = static_cast<int>(webkit_uri_response_get_status_code(response))});
            return FALSE;
        }
        if (core::unshown_answer_is_download(r->addresses_, uri ? uri : "")) return FALSE;
        const char* type_text = webkit_uri_response_get_mime_type(response);
        // Never empty, because on_load_failed takes an empty string to mean that nothing was
        // refused: a missing type becomes "no type". A zip file sent as attachment gives
        // "application/zip, attachment".
        r->refused_answer_ = std::string(type_text && *type_text ? type_text : "no type") +
                             (attachment ? ", attachment" : "");
        // Comes after the reason is stored, so the load failure this causes finds it.
        webkit_policy_decision_ignore(decision);
        return TRUE;
    } catch (...) {
        core::log_line(core::LogLevel::error, "outage recovery failed");
        return FALSE;
    }
}

gboolean WebViewRecovery::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                         gpointer self) noexcept {
    auto* r = static_cast<WebViewRecovery*>(self);
    // Cleared first, so the value returned at the end speaks of this failure alone.
    r->page_shown_ = false;
    try {
        auto failure = failure_kind(error);
        auto detail = error_text(error);
        // Ignoring the answer makes WebKit report an interruption by policy, which failure_kind
        // would count as cancelled and so as no fault. The stored reason replaces that, and is
        // emptied so it serves one failure only.
        if (!r->refused_answer_.empty()) {
            failure = LoadFailure::not_a_page;
            detail = std::exchange(r->refused_answer_, {});
        }
        r->handle(core::recovery::LoadFailed{
            .url = uri ? uri : "", .id = {}, .failure = failure, .detail = std::move(detail)});
    } catch (...) {
        core::log_line(core::LogLevel::error, "outage recovery failed");
    }
    // Our page instead of the engine's; otherwise the engine's error page stays while we wait.
    return std::exchange(r->page_shown_, false) ? TRUE : FALSE;
}

// Followed by load-failed for the same load; the machine counts the two as one failure.
gboolean WebViewRecovery::on_tls_errors(WebKitWebView*, gchar* uri, GTlsCertificate*,
                                        GTlsCertificateFlags flags, gpointer self) noexcept {
    auto* r = static_cast<WebViewRecovery*>(self);
    r->page_shown_ = false;
    try {
        // Large enough: the fixed text has 34 characters and the flags at most 8 hex digits. An
        // expired certificate alone gives "flags 0x8".
        char detail[64];
        std::snprintf(detail, sizeof detail, "certificate not accepted, flags 0x%x",
                      unsigned(flags));
        r->handle(core::recovery::LoadFailed{.url = uri ? uri : "",
                                             .id = {},
                                             .failure = LoadFailure::unreachable,
                                             .detail = detail});
    } catch (...) {
        core::log_line(core::LogLevel::error, "outage recovery failed");
    }
    // With our page shown, no load-failed follows and no engine error page.
    return std::exchange(r->page_shown_, false) ? TRUE : FALSE;
}

void WebViewRecovery::on_load_changed(WebKitWebView* view, WebKitLoadEvent event,
                                      gpointer self) noexcept {
    try {
        auto* r = static_cast<WebViewRecovery*>(self);
        // At STARTED the view may still report the previous address; the machine logs none.
        if (event == WEBKIT_LOAD_STARTED) r->refused_answer_.clear();
        // A new load drops the reason of an earlier refusal, which would otherwise be blamed for a
        // later failure. WebKit sends FINISHED after a failed load too, so LoadFinished means only
        // that the load is over.
        if (event == WEBKIT_LOAD_STARTED)
            r->handle(core::recovery::LoadStarted{.url = view_uri(view), .id = {}});
        else if (event == WEBKIT_LOAD_FINISHED) {
            // The web process and its sandbox are up: which of them are grandchildren.
            note_descendants();
            r->handle(core::recovery::LoadFinished{});
        }
    } catch (...) {
        core::log_line(core::LogLevel::error, "outage recovery failed");
    }
}

// The signal says only that the property changed, so its present value is read: true reports an
// answering page, false one that hangs.
void WebViewRecovery::on_responsive_changed(WebKitWebView* view, GParamSpec*,
                                            gpointer self) noexcept {
    try {
        auto* r = static_cast<WebViewRecovery*>(self);
        if (webkit_web_view_get_is_web_process_responsive(view))
            r->handle(core::recovery::PageAnswering{});
        else
            r->handle(core::recovery::PageUnresponsive{"web content process does not answer"});
    } catch (...) {
        core::log_line(core::LogLevel::error, "hung page recovery failed");
    }
}

void WebViewRecovery::on_network_changed(GNetworkMonitor*, gboolean available,
                                         gpointer self) noexcept {
    // Losing the network starts nothing; a failed load reports that. The signal may come again
    // while the network stays up, so NetworkBack can reach the machine more than once.
    if (!available) return;
    try {
        static_cast<WebViewRecovery*>(self)->handle(core::recovery::NetworkBack{});
    } catch (...) {
        core::log_line(core::LogLevel::error, "outage recovery failed");
    }
}

gboolean WebViewRecovery::on_retry_timer(gpointer self) noexcept {
    auto* r = static_cast<WebViewRecovery*>(self);
    // Forgotten before the machine runs: GLib removes this source on return, and an action may
    // store the id of a new timer here. Clearing it later would lose that new id, and stop_timer
    // could not cancel it.
    r->retry_source_ = 0;
    try {
        r->handle(core::recovery::RetryTimerFired{});
    } catch (...) {
        core::log_line(core::LogLevel::error, "outage recovery failed");
    }
    // Ends only the source that just fired; a retry scheduled during handle is a source of its own
    // and stays.
    return G_SOURCE_REMOVE;
}

gboolean WebViewRecovery::on_hang_timer(gpointer self) noexcept {
    auto* r = static_cast<WebViewRecovery*>(self);
    // Zeroed first for the same reason as in on_retry_timer: the hang timer may be started again
    // inside handle.
    r->hang_source_ = 0;
    try {
        r->handle(core::recovery::HangTimerFired{});
    } catch (...) {
        core::log_line(core::LogLevel::error, "hung page recovery failed");
    }
    return G_SOURCE_REMOVE;
}

// Runs while the view still exists, so stop can disconnect from it; the destructor then finds the
// work done.
void WebViewRecovery::on_view_destroyed(GtkWidget*, gpointer self) noexcept {
    static_cast<WebViewRecovery*>(self)->stop();
}

} // namespace shell::gtk
