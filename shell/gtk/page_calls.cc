#include "gtk/page_calls.h"

#include <memory>
#include <optional>

#include "core/call_origin.h"
#include "core/global_api.h"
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
    core::WindowAddresses addresses;
    GWeakRef view;
};

PageCalls::PageCalls(const Context& context) : context_(context), dispatcher_(context.acl) {}

void PageCalls::attach(WebKitUserContentManager* content, WebKitWebView* view,
                       const WindowConfig& window) {
    const std::string& label = window.label;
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
    auto* binding = new Binding{
        this, label, core::window_addresses(window, core::LocalOrigin::custom_scheme), {}};
    g_weak_ref_init(&binding->view, view);
    g_signal_connect_data(content, ("script-message-with-reply-received::" + channel).c_str(),
                          G_CALLBACK(on_message), binding, free_binding, GConnectFlags(0));
}

namespace {

// The interface posts the call as JSON text; anything else is passed on as JSON so the
// dispatcher decides (and refuses) it the same way. A string is read with its length, not up
// to its first NUL, so the dispatcher sees all the page sent.
std::string message_text(JSCValue* value) {
    if (jsc_value_is_string(value)) {
        const GBytesPtr bytes(jsc_value_to_string_as_bytes(value));
        gsize size = 0;
        const auto* data =
            bytes ? static_cast<const char*>(g_bytes_get_data(bytes.get(), &size)) : nullptr;
        return data ? std::string(data, size) : std::string();
    }
    const GCharPtr json(jsc_value_to_json(value, 0));
    return json ? std::string(json.get()) : std::string();
}

} // namespace

gboolean PageCalls::on_message(WebKitUserContentManager*, JSCValue* value,
                               WebKitScriptMessageReply* reply, gpointer data) noexcept {
    try {
        auto* binding = static_cast<Binding*>(data);
        // The address comes from the web view, never from the message. The handler does not
        // say which frame posted; the interface is injected into the top frame only.
        std::string url;
        if (auto view = GObjectPtr<WebKitWebView>::adopt(
                static_cast<WebKitWebView*>(g_weak_ref_get(&binding->view)))) {
            const gchar* uri = webkit_web_view_get_uri(view.get());
            url = uri ? uri : "";
        }
        const core::CallOrigin origin =
            core::classify_call(url, true, binding->label, binding->addresses);

        const std::optional<core::CallReply> answer =
            binding->calls->dispatcher_.handle(message_text(value), origin);
        if (!answer) {
            webkit_script_message_reply_return_error_message(reply, core::kDroppedCallText);
        } else if (!answer->ok) {
            webkit_script_message_reply_return_error_message(reply, answer->body.c_str());
        } else {
            auto result = GObjectPtr<JSCValue>::adopt(
                jsc_value_new_from_json(jsc_value_get_context(value), answer->body.c_str()));
            if (result) {
                webkit_script_message_reply_return_value(reply, result.get());
            } else {
                webkit_script_message_reply_return_error_message(reply, core::kDroppedCallText);
            }
        }
    } catch (...) {
        core::log_line(core::LogLevel::error, "page call failed");
        webkit_script_message_reply_return_error_message(reply, core::kDroppedCallText);
    }
    return TRUE;
}

void PageCalls::free_binding(gpointer data, GClosure*) noexcept {
    auto* binding = static_cast<Binding*>(data);
    g_weak_ref_clear(&binding->view);
    delete binding;
}

} // namespace shell::gtk
