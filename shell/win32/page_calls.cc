#include "win32/page_calls.h"

#include <nlohmann/json.hpp>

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

HRESULT PageCalls::attach(wv2::ICoreWebView2* webview, const std::string& label) {
    EventRegistrationToken token;
    return webview->add_WebMessageReceived(
        WebMessageReceived::make([this, label](wv2::ICoreWebView2* sender,
                                               wv2::ICoreWebView2WebMessageReceivedEventArgs* args)
                                     -> HRESULT {
            if (sender && args) on_message(sender, args, label);
            return S_OK;
        }).get(),
        &token);
}

void PageCalls::on_message(wv2::ICoreWebView2* webview,
                           wv2::ICoreWebView2WebMessageReceivedEventArgs* args,
                           const std::string& label) const {
    CoString sender;
    if (FAILED(args->get_Source(sender.put())) || !sender.get()) return;
    // Only the top-level document may call the shell: a message whose sender is not the
    // document the web view shows is dropped.
    CoString shown;
    if (FAILED(webview->get_Source(shown.put())) || !shown.get()) return;
    const std::wstring from = sender.str();
    if (from != shown.get()) return;
    CoString text;
    if (FAILED(args->TryGetWebMessageAsString(text.put())) || !text.get()) return;

    core::CallOrigin origin;
    origin.url = narrow(from);
    origin.window_label = label;
    origin.webview_label = label;
    origin.main_frame = true;
    const auto reply = dispatcher_.handle(narrow(text.str()), origin);
    if (!reply) return;
    const nlohmann::json answer = {{"id", reply->id}, {"ok", reply->ok}, {"body", reply->body}};
    const std::string json = answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (const HRESULT hr = webview->PostWebMessageAsJson(widen(json).c_str()); FAILED(hr)) {
        // The page's promise stays unsettled; nothing else can reach it.
        core::log_line(core::LogLevel::warning,
                       "page calls: PostWebMessageAsJson failed for call " +
                           std::to_string(reply->id) + ": " + hresult_text(hr));
    }
}

} // namespace shell::win32
