// Brings one web view back without the operator, as the core's recovery machine decides: this
// side only turns WebKitGTK's signals into its events and carries out its actions (the retry
// and hang timers, the network watch, the hung-page question, loads). Owned by the window whose
// web view it watches; main thread only.
#pragma once

#include <gtk/gtk.h>
#include <string>
#include <webkit2/webkit2.h>

#include "core/addresses.h"
#include "core/recovery.h"
#include "gtk/dialogs.h"
#include "shell/config.h"

namespace shell::gtk {

class WebViewRecovery {
public:
    // The view must outlive this object or be destroyed first (its "destroy" stops us).
    // `question`: the words of the question about a hung page.
    WebViewRecovery(WebKitWebView* view, const WindowConfig& config, HungPageTexts question);
    ~WebViewRecovery();
    WebViewRecovery(const WebViewRecovery&) = delete;
    WebViewRecovery& operator=(const WebViewRecovery&) = delete;

    // A dialog the page waits on is up, and answered: the hang wait pauses meanwhile.
    void dialog_shown() { handle(core::recovery::DialogShown{}); }
    void dialog_closed() { handle(core::recovery::DialogClosed{}); }

private:
    void handle(const core::recovery::Event& event);
    void carry_out(const core::recovery::Action& action);
    void stop_timer();
    void stop_hang_timer();
    void stop_watching();
    void ask_operator();
    // Ends the machine and everything of ours that could still run; never throws.
    void stop() noexcept;

    static void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                              gpointer self) noexcept;
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self) noexcept;
    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                   gpointer self) noexcept;
    static gboolean on_tls_errors(WebKitWebView*, gchar* uri, GTlsCertificate*,
                                  GTlsCertificateFlags, gpointer self) noexcept;
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) noexcept;
    static void on_responsive_changed(WebKitWebView* view, GParamSpec*, gpointer self) noexcept;
    static void on_network_changed(GNetworkMonitor*, gboolean available, gpointer self) noexcept;
    static gboolean on_retry_timer(gpointer self) noexcept;
    static gboolean on_hang_timer(gpointer self) noexcept;
    static void on_view_destroyed(GtkWidget*, gpointer self) noexcept;

    WebKitWebView* view_;
    core::WindowAddresses addresses_;
    core::recovery::Machine machine_;
    // The main-frame answer refused as not a page, for the load-failed that follows it.
    std::string refused_answer_;
    bool page_shown_ = false; // the shell's page replaced the engine's error page
    guint retry_source_ = 0;
    guint hang_source_ = 0;
    HungPageDialog question_;
    GNetworkMonitor* monitor_ = nullptr; // the process-wide default, connected while retrying
    bool stopped_ = false;
};

} // namespace shell::gtk
