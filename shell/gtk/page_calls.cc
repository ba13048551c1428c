#include "gtk/page_calls.h"

#include <memory>
#include <optional>

#include "core/global_api.h"
#include "core/local_content.h"
#include "core/log.h"
#include "gtk/gobject_ptr.h"

namespace shell::gtk {
namespace {

struct UserScriptUnref {
    void operator()(WebKitUserScript* s) const { webkit_user_script_unref(s); }
};

} // namespace

struct PageCalls::Binding {
    const PageCalls* calls;
    std::string label;
    GWeakRef view;
};

PageCalls::PageCalls(const Context& context) : context_(context), dispatcher_(context.acl) {}

void PageCalls::attach(WebKitUserContentManager* content, WebKitWebView* view,
                       const std::string& label) {
    // Without the interface pages get no channel into the shell at all.
    if (!context_.config.with_global_api) return;
    // Top frame only, at document start, so the interface exists before any page script.
    for (const auto& source : core::global_interface_scripts(label, label)) {
        const std::unique_ptr<WebKitUserScript, UserScriptUnref> script(
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
        webkit_user_content_manager_add_script(content, script.get());
    }
    const std::string channel(core::kCallChannel);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, channel.c_str(),
                                                                           nullptr);
    auto* binding = new Binding{this, label, {}};
    g_weak_ref_init(&binding->view, view);
    g_signal_connect_data(content, ("script-message-with-reply-received::" + channel).c_str(),
                          G_CALLBACK(on_message), binding, free_binding, GConnectFlags(0));
}

namespace {

struct GFree {
    void operator()(char* p) const { g_free(p); }
};

// The interface posts the call as JSON text; anything else is passed on as JSON so the
// dispatcher decides (and refuses) it the same way.
std::string message_text(JSCValue* value) {
    std::unique_ptr<char, GFree> text(jsc_value_is_string(value) ? jsc_value_to_string(value)
                                                                 : jsc_value_to_json(value, 0));
    return text ? std::string(text.get()) : std::string();
}

constexpr const char* kDroppedCall = "Invalid call";

} // namespace

gboolean PageCalls::on_message(WebKitUserContentManager*, JSCValue* value,
                               WebKitScriptMessageReply* reply, gpointer data) noexcept {
    try {
        auto* binding = static_cast<Binding*>(data);
        core::CallOrigin origin;
        origin.window_label = binding->label;
        origin.webview_label = binding->label;
        // The address comes from the web view, never from the message.
        if (auto view = GObjectPtr<WebKitWebView>::adopt(
                static_cast<WebKitWebView*>(g_weak_ref_get(&binding->view)))) {
            const gchar* uri = webkit_web_view_get_uri(view.get());
            origin.url = uri ? uri : "";
        }
        const std::string local_prefix = std::string(core::kLocalScheme) + "://localhost/";
        origin.local_content = origin.url.rfind(local_prefix, 0) == 0;

        const std::optional<core::CallReply> answer =
            binding->calls->dispatcher_.handle(message_text(value), origin);
        if (!answer) {
            webkit_script_message_reply_return_error_message(reply, kDroppedCall);
        } else if (!answer->ok) {
            webkit_script_message_reply_return_error_message(reply, answer->body.c_str());
        } else {
            auto result = GObjectPtr<JSCValue>::adopt(
                jsc_value_new_from_json(jsc_value_get_context(value), answer->body.c_str()));
            if (result) {
                webkit_script_message_reply_return_value(reply, result.get());
            } else {
                webkit_script_message_reply_return_error_message(reply, kDroppedCall);
            }
        }
    } catch (...) {
        core::log_line(core::LogLevel::error, "page call failed");
        webkit_script_message_reply_return_error_message(reply, kDroppedCall);
    }
    return TRUE;
}

void PageCalls::free_binding(gpointer data, GClosure*) noexcept {
    auto* binding = static_cast<Binding*>(data);
    g_weak_ref_clear(&binding->view);
    delete binding;
}

} // namespace shell::gtk
