// Brings one web view back without the operator: reloads the home address when its content
// process died, and retries an address on the service host while the service is unreachable.
// Owned by the window whose web view it watches; main thread only.
#pragma once

#include <gtk/gtk.h>
#include <string>
#include <webkit2/webkit2.h>

#include "core/recovery.h"
#include "shell/config.h"

namespace shell::gtk {

// The address a window opens with, as the engine is given it.
std::string home_uri(const WindowConfig& config);

class WebViewRecovery {
public:
    // The view must outlive this object or be destroyed first (its "destroy" stops us).
    WebViewRecovery(WebKitWebView* view, const WindowConfig& config);
    ~WebViewRecovery();
    WebViewRecovery(const WebViewRecovery&) = delete;
    WebViewRecovery& operator=(const WebViewRecovery&) = delete;

private:
    void stop();
    void cancel_retry();
    void schedule_retry();
    void retry_now();
    void on_failure(const char* uri, const GError* error);
    bool on_service_host(const std::string& uri) const;

    static void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                              gpointer self) noexcept;
    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                   gpointer self) noexcept;
    static gboolean on_tls_errors(WebKitWebView*, gchar* uri, GTlsCertificate*,
                                  GTlsCertificateFlags, gpointer self) noexcept;
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) noexcept;
    static void on_network_changed(GNetworkMonitor*, gboolean available, gpointer self) noexcept;
    static gboolean on_retry_timer(gpointer self) noexcept;
    static void on_view_destroyed(GtkWidget*, gpointer self) noexcept;

    WebKitWebView* view_;
    std::string home_;
    std::string service_host_;
    core::CrashReloadBudget crash_budget_;
    core::OutageRetry outage_;

    // The address being retried; empty when no outage is being waited out.
    std::string retry_uri_;
    guint retry_source_ = 0;
    GNetworkMonitor* monitor_ = nullptr; // the process-wide default, connected while retrying

    // Which load the next STARTED belongs to: our retry, or the error page the engine shows
    // after a failure. Anything else is a navigation of the operator (or the page).
    bool retry_started_ = false;
    bool error_page_expected_ = false;
    bool in_error_page_ = false;
    bool failed_since_start_ = false;
    bool stopped_ = false;
};

} // namespace shell::gtk
