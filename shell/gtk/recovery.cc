#include "gtk/recovery.h"

#include <chrono>

#include "core/log.h"
#include "gtk/gobject_ptr.h"
#include "shell/url.h"

namespace shell::gtk {
namespace {

// Errors that say the service could not be reached, as opposed to an answer we did not like
// or a load that was called off.
bool is_unreachable(const GError* error) {
    if (!error) return false;
    if (error->domain == G_RESOLVER_ERROR || error->domain == G_TLS_ERROR) return true;
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
        case G_IO_ERROR_CONNECTION_REFUSED:
        case G_IO_ERROR_HOST_UNREACHABLE:
        case G_IO_ERROR_NETWORK_UNREACHABLE:
        case G_IO_ERROR_TIMED_OUT:
        case G_IO_ERROR_CONNECTION_CLOSED: // also G_IO_ERROR_BROKEN_PIPE
        case G_IO_ERROR_PARTIAL_INPUT:     // the connection went away mid-response
            return true;
        default:
            return false;
        }
    }
    if (error->domain == WEBKIT_NETWORK_ERROR)
        return error->code == WEBKIT_NETWORK_ERROR_TRANSPORT ||
               error->code == WEBKIT_NETWORK_ERROR_FAILED;
    return false;
}

// For the log: no query or fragment, which may carry session data.
std::string loggable(const std::string& uri) {
    auto url = parse_absolute_url(uri);
    if (!url) return "(unparsable address)";
    return url->scheme + "://" + url->host + url->path;
}

const char* reason_text(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
        return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
        return "exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
        return "was ended";
    }
    return "ended";
}

} // namespace

std::string home_uri(const WindowConfig& config) {
    if (config.url.kind == WindowUrl::Kind::external) return config.url.text;
    const std::string& path = config.url.text;
    return "zvapp://localhost" + (path.empty() || path[0] != '/' ? "/" + path : path);
}

WebViewRecovery::WebViewRecovery(WebKitWebView* view, const WindowConfig& config)
    : view_(view), home_(home_uri(config)) {
    if (config.url.kind == WindowUrl::Kind::external) service_host_ = config.url.parsed.host;
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_terminated), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
    g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(on_tls_errors), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view_, "destroy", G_CALLBACK(on_view_destroyed), this);
}

WebViewRecovery::~WebViewRecovery() { stop(); }

// Nothing of ours may run once the view is going away: no timer, no handler.
void WebViewRecovery::stop() {
    if (stopped_) return;
    stopped_ = true;
    cancel_retry();
    g_signal_handlers_disconnect_by_data(view_, this);
}

void WebViewRecovery::cancel_retry() {
    if (retry_source_) g_source_remove(std::exchange(retry_source_, 0));
    if (monitor_) g_signal_handlers_disconnect_by_data(std::exchange(monitor_, nullptr), this);
    retry_uri_.clear();
    retry_started_ = false;
    outage_.reset();
}

bool WebViewRecovery::on_service_host(const std::string& uri) const {
    if (service_host_.empty()) return false;
    auto url = parse_absolute_url(uri);
    return url && url->host == service_host_;
}

void WebViewRecovery::on_failure(const char* uri, const GError* error) {
    failed_since_start_ = true;
    // The engine shows its error page for these; a cancelled load gets none, and the next
    // load is then a new navigation.
    error_page_expected_ = is_unreachable(error);
    const std::string address = uri ? uri : "";
    if (!is_unreachable(error) || !on_service_host(address)) return;
    // The TLS signal and load-failed both report one failure.
    if (retry_source_ && address == retry_uri_) return;
    if (address != retry_uri_) {
        cancel_retry();
        retry_uri_ = address;
    }
    core::log_printf(core::LogLevel::warning, "service unreachable at %s (%s %d: %s)",
                     loggable(address).c_str(), g_quark_to_string(error->domain), error->code,
                     error->message);
    schedule_retry();
}

void WebViewRecovery::schedule_retry() {
    const auto pause = outage_.next_delay();
    core::log_printf(core::LogLevel::info, "retrying %s in %lld s", loggable(retry_uri_).c_str(),
                     static_cast<long long>(pause.count()));
    retry_source_ = g_timeout_add_seconds(static_cast<guint>(pause.count()), on_retry_timer, this);
    if (!monitor_) {
        monitor_ = g_network_monitor_get_default();
        g_signal_connect(monitor_, "network-changed", G_CALLBACK(on_network_changed), this);
    }
}

void WebViewRecovery::retry_now() {
    if (retry_uri_.empty()) return;
    retry_started_ = true;
    webkit_web_view_load_uri(view_, retry_uri_.c_str());
}

void WebViewRecovery::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                    gpointer self) noexcept {
    auto* r = static_cast<WebViewRecovery*>(self);
    try {
        if (!r->crash_budget_.allow_reload(std::chrono::steady_clock::now())) {
            core::log_printf(core::LogLevel::error,
                             "web content process %s; too many reloads in the last minute, "
                             "leaving the window as it is",
                             reason_text(reason));
            return;
        }
        core::log_printf(core::LogLevel::warning, "web content process %s; reloading %s",
                         reason_text(reason), loggable(r->home_).c_str());
        r->cancel_retry();
        webkit_web_view_load_uri(r->view_, r->home_.c_str());
    } catch (...) {
        core::log_line(core::LogLevel::error, "renderer recovery failed");
    }
}

gboolean WebViewRecovery::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                         gpointer self) noexcept {
    try {
        static_cast<WebViewRecovery*>(self)->on_failure(uri, error);
    } catch (...) {
        core::log_line(core::LogLevel::error, "outage recovery failed");
    }
    // The engine's error page stays shown while we wait.
    return FALSE;
}

gboolean WebViewRecovery::on_tls_errors(WebKitWebView*, gchar* uri, GTlsCertificate*,
                                        GTlsCertificateFlags flags, gpointer self) noexcept {
    try {
        const GErrorPtr error(g_error_new(G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE,
                                          "certificate not accepted (flags 0x%x)",
                                          unsigned(flags)));
        static_cast<WebViewRecovery*>(self)->on_failure(uri, error.get());
    } catch (...) {
        core::log_line(core::LogLevel::error, "outage recovery failed");
    }
    return FALSE;
}

void WebViewRecovery::on_load_changed(WebKitWebView* view, WebKitLoadEvent event,
                                      gpointer self) noexcept {
    auto* r = static_cast<WebViewRecovery*>(self);
    try {
        const gchar* raw = webkit_web_view_get_uri(view);
        const std::string uri = raw ? raw : "";
        if (event == WEBKIT_LOAD_STARTED) {
            r->failed_since_start_ = false;
            // The engine's error page comes for the address that just failed.
            r->in_error_page_ = std::exchange(r->error_page_expected_, false) &&
                                !r->retry_uri_.empty() && uri == r->retry_uri_;
            if (r->in_error_page_) return;
            if (std::exchange(r->retry_started_, false) && uri == r->retry_uri_) return;
            if (!r->retry_uri_.empty()) {
                // The address is not named: at this point the view may still report the old one.
                core::log_printf(core::LogLevel::info, "new navigation; retries of %s stop",
                                 loggable(r->retry_uri_).c_str());
                r->cancel_retry();
            }
        } else if (event == WEBKIT_LOAD_FINISHED) {
            if (r->in_error_page_ || r->failed_since_start_ || r->retry_uri_.empty()) return;
            core::log_printf(core::LogLevel::info, "%s loaded; retries stop",
                             loggable(r->retry_uri_).c_str());
            r->cancel_retry();
        }
    } catch (...) {
        core::log_line(core::LogLevel::error, "outage recovery failed");
    }
}

void WebViewRecovery::on_network_changed(GNetworkMonitor*, gboolean available,
                                         gpointer self) noexcept {
    auto* r = static_cast<WebViewRecovery*>(self);
    if (!available || !r->retry_source_) return;
    try {
        core::log_printf(core::LogLevel::info, "network is back; retrying %s now",
                         loggable(r->retry_uri_).c_str());
        g_source_remove(std::exchange(r->retry_source_, 0));
        r->retry_now();
    } catch (...) {
        core::log_line(core::LogLevel::error, "outage recovery failed");
    }
}

gboolean WebViewRecovery::on_retry_timer(gpointer self) noexcept {
    auto* r = static_cast<WebViewRecovery*>(self);
    r->retry_source_ = 0;
    try {
        r->retry_now();
    } catch (...) {
        core::log_line(core::LogLevel::error, "outage recovery failed");
    }
    return G_SOURCE_REMOVE;
}

void WebViewRecovery::on_view_destroyed(GtkWidget*, gpointer self) noexcept {
    static_cast<WebViewRecovery*>(self)->stop();
}

} // namespace shell::gtk
