// Page-to-shell calls on WebView2: the global-interface scripts each document gets before any
// page script, and the WebMessageReceived handler that carries each call to the dispatcher and
// posts its answer back to the page's promise. UI thread only.
#pragma once

#include <string>
#include <vector>

#include "core/addresses.h"
#include "core/page_calls.h"
#include "shell/config.h"
#include "shell/context.h"
#include "win32/webview2.h"

namespace shell::win32 {

class PageCalls {
public:
    explicit PageCalls(const Context& context);
    PageCalls(const PageCalls&) = delete;
    PageCalls& operator=(const PageCalls&) = delete;

    // The scripts for the web view labelled label, in injection order; none when the global
    // interface is off.
    std::vector<std::wstring> scripts(const std::string& label) const;

    // Carries the calls of the window's web view; the handler lives until the web view's
    // controller is closed. The context given to the constructor must outlive it. Returns the
    // runtime's answer to the registration.
    HRESULT attach(wv2::ICoreWebView2* webview, const WindowConfig& window);

private:
    void on_message(wv2::ICoreWebView2* webview,
                    wv2::ICoreWebView2WebMessageReceivedEventArgs* args, const std::string& label,
                    const core::WindowAddresses& addresses) const;

    const Context& context_;
    core::CallDispatcher dispatcher_;
};

} // namespace shell::win32
