#include "win32/page_calls.h"

#include "core/call_origin.h"
#include "core/global_api.h"
#include "core/log.h"
#include "win32/co_string.h"
#include "win32/handlers.h"
#include "win32/text.h"

namespace shell::win32 {

PageCalls::PageCalls(const Context& context) : context_(context), dispatcher_(context.acl) {}

std::vector<std::wstring> PageCalls::scripts(const std::string& label) const {
    std::vector<std::wstring> out;
    if (!context_.config.with_global_api) return out;
    for (const auto& script : core::global_interface_scripts(label, label))
        out.push_back(widen(script));
    return out;
}

HRESULT PageCalls::attach(wv2::ICoreWebView2* webview, const WindowConfig& window) {
    EventRegistrationToken token;
    // The handler captures this as a raw pointer and the token is discarded, so this object must
    // outlive the web view's use of the handler. label and addresses are copies, so window need
    // not outlive the call.
    return webview->add_WebMessageReceived(
        WebMessageReceived::make(
            [this, label = window.label,
             addresses = core::window_addresses(window, core::LocalOrigin::named_host)](
                wv2::ICoreWebView2* sender,
                wv2::ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
                if (sender && args) on_message(sender, args, label, addresses);
                return S_OK;
            })
            .get(),
        &token);
}

void PageCalls::on_message(wv2::ICoreWebView2* webview,
                           wv2::ICoreWebView2WebMessageReceivedEventArgs* args,
                           const std::string& label, const core::WindowAddresses& addresses) const {
    CoString sender;
    if (FAILED(args->get_Source(sender.put())) || !sender.get()) return;
    // The sender is the top document when it is the document the web view shows.
    CoString shown;
    if (FAILED(webview->get_Source(shown.put())) || !shown.get()) return;
    const std::wstring from = sender.str();
    const core::CallOrigin origin =
        core::classify_call(narrow(from), from == shown.get(), label, addresses);
    // Only the top-level document may call the shell: other senders are dropped.
    if (!origin.main_frame) return;
    CoString text;
    if (FAILED(args->TryGetWebMessageAsString(text.put())) || !text.get()) return;
    // The string ends at its first NUL; the JSON form tells whether the page sent more.
    CoString as_json;
    if (FAILED(args->get_WebMessageAsJson(as_json.put())) || !as_json.get()) return;

    const auto reply =
        dispatcher_.handle(core::posted_string(narrow(text.str()), narrow(as_json.str())), origin);
    if (!reply) return;
    if (const HRESULT hr =
            webview->PostWebMessageAsJson(widen(core::reply_message(*reply)).c_str());
        FAILED(hr)) {
        // The page's promise stays unsettled; nothing else can reach it.
        core::log_line(core::LogLevel::warning,
                       "page calls: PostWebMessageAsJson failed for call " +
                           std::to_string(reply->id) + ": " + hresult_text(hr));
    }
}

} // namespace shell::win32
