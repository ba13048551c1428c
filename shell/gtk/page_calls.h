// Page-to-shell calls on WebKitGTK: the global-interface scripts injected into the top
// document before any page script, and the script message handler that carries each call to
// the dispatcher and its answer back to the page's promise. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <webkit2/webkit2.h>

#include "core/page_calls.h"
#include "shell/config.h"
#include "shell/context.h"

namespace shell::gtk {

class PageCalls {
public:
    explicit PageCalls(const Context& context);
    PageCalls(const PageCalls&) = delete;
    PageCalls& operator=(const PageCalls&) = delete;

    // With the global interface on: adds its scripts and the call channel to the content
    // manager of the window's web view. The binding lives as long as the content manager.
    void attach(WebKitUserContentManager* content, WebKitWebView* view, const WindowConfig& window);

private:
    struct Binding;
    static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                               WebKitScriptMessageReply* reply, gpointer binding) noexcept;
    static void free_binding(gpointer binding, GClosure*) noexcept;

    const Context& context_;
    core::CallDispatcher dispatcher_;
};

} // namespace shell::gtk
