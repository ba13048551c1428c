#include "win32/local_scheme.h"

#include <shlwapi.h>
#include <string>
#include <string_view>

#include "core/addresses.h"
#include "core/local_content.h"
#include "win32/co_string.h"
#include "win32/handlers.h"
#include "win32/text.h"

namespace shell::win32 {
namespace {

// Header text for a response: one "Name: value" per line, with no line breaks inside values.
std::wstring header_line(std::string_view name, std::string value) {
    for (char& c : value) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return widen(name) + L": " + widen(value);
}

void answer(wv2::ICoreWebView2Environment* environment, const Context& context,
            wv2::ICoreWebView2WebResourceRequestedEventArgs* args) {
    ComPtr<wv2::ICoreWebView2WebResourceRequest> request;
    if (FAILED(args->get_Request(request.put())) || !request) return;
    CoString uri_text;
    if (FAILED(request->get_Uri(uri_text.put())) || !uri_text.get()) return;
    const std::string uri = narrow(uri_text.str());

    // Only our own origin is answered; anything else the filter let through goes on as usual.
    const auto path = core::local_path(uri, core::LocalOrigin::named_host);
    if (!path) return;

    auto served = core::serve_local(context, *path);
    ComPtr<wv2::ICoreWebView2WebResourceResponse> response;
    if (!served) {
        environment->CreateWebResourceResponse(nullptr, 500, L"Internal Server Error", L"",
                                               response.put());
    } else {
        std::wstring headers = header_line("Content-Type", served->content_type);
        if (served->content_security_policy)
            headers +=
                L"\n" + header_line("Content-Security-Policy", *served->content_security_policy);
        // The runtime reads the body later on a thread of its own; a memory stream over a copy
        // of the bytes is safe for that.
        auto stream = ComPtr<IStream>::adopt(
            SHCreateMemStream(served->body.data(), static_cast<UINT>(served->body.size())));
        if (!stream) return;
        environment->CreateWebResourceResponse(stream.get(), 200, L"OK", headers.c_str(),
                                               response.put());
    }
    if (response) args->put_Response(response.get());
}

} // namespace

HRESULT add_local_filter(wv2::ICoreWebView2* webview) {
    const std::wstring filter = widen(core::local_origin(core::LocalOrigin::named_host)) + L"/*";
    return webview->AddWebResourceRequestedFilter(filter.c_str(), wv2::kResourceContextAll);
}

HRESULT add_local_handler(wv2::ICoreWebView2* webview,
                          ComPtr<wv2::ICoreWebView2Environment> environment,
                          const Context& context) {
    EventRegistrationToken token;
    return webview->add_WebResourceRequested(
        WebResourceRequested::make([environment,
                                    &context](wv2::ICoreWebView2*,
                                              wv2::ICoreWebView2WebResourceRequestedEventArgs* args)
                                       -> HRESULT {
            if (args && environment) answer(environment.get(), context, args);
            return S_OK;
        }).get(),
        &token);
}

} // namespace shell::win32
