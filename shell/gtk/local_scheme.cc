#include "gtk/local_scheme.h"

#include <string>

#include "core/addresses.h"
#include "core/local_content.h"
#include "core/log.h"
#include "gtk/gobject_ptr.h"

namespace shell::gtk {
namespace {

GQuark local_content_quark() { return g_quark_from_static_string("zv-local-content"); }

void fail(WebKitURISchemeRequest* request, const std::string& message) {
    GErrorPtr error(g_error_new_literal(local_content_quark(), 1, message.c_str()));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

void on_request(WebKitURISchemeRequest* request, gpointer data) noexcept {
    try {
        const auto& context = *static_cast<const Context*>(data);
        const gchar* uri = webkit_uri_scheme_request_get_uri(request);
        // One host only: other names under the scheme are not part of the origin. The address
        // may end right after the host, which is the root like "/".
        const auto path = core::local_path(uri ? uri : "", core::LocalOrigin::custom_scheme);
        if (!path) return fail(request, "unknown host");

        auto served = core::serve_local(context, *path);
        if (!served) return fail(request, served.error().message);

        GBytesPtr bytes(g_bytes_new(served->body.data(), served->body.size()));
        auto stream =
            GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
        auto owned = GObjectPtr<WebKitURISchemeResponse>::adopt(
            webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(served->body.size())));
        WebKitURISchemeResponse* response = owned.get();
        webkit_uri_scheme_response_set_status(response, 200, nullptr);
        webkit_uri_scheme_response_set_content_type(response, served->content_type.c_str());
        // The content type goes into the headers too: without it a page's fetch() of a local
        // file sees no Content-Type header at all.
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(headers, "Content-Type", served->content_type.c_str());
        if (served->content_security_policy)
            soup_message_headers_append(headers, "Content-Security-Policy",
                                        served->content_security_policy->c_str());
        webkit_uri_scheme_response_set_http_headers(response, headers); // takes ownership
        webkit_uri_scheme_request_finish_with_response(request, response);
    } catch (...) {
        core::log_line(core::LogLevel::error, "local content request failed");
        fail(request, "local content request failed");
    }
}

} // namespace

void register_local_scheme(WebKitWebContext* web_context, const Context& context) {
    const std::string scheme(core::kLocalScheme);
    webkit_web_context_register_uri_scheme(web_context, scheme.c_str(), on_request,
                                           const_cast<Context*>(&context), nullptr);
    // Deliberately not registered as secure or CORS-enabled: its own pages are a secure
    // context and can fetch from it without that, and leaving it out keeps hosted https
    // pages from reaching the handler at all (mixed content is blocked before the request).
}

} // namespace shell::gtk
