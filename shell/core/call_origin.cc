#include "core/call_origin.h"

namespace shell::core {

CallSource call_source(std::string_view document_url, const WindowAddresses& addresses) {
    if (addresses.is_local(document_url)) return CallSource::local_origin;
    // The service is its host under the home's scheme: the same host over plain http is not
    // what the window was configured with.
    const auto parsed = parse_absolute_url(document_url);
    const auto home = parse_absolute_url(addresses.home);
    if (parsed && home && parsed->scheme == home->scheme && addresses.on_service_host(document_url))
        return CallSource::service_host;
    return CallSource::other;
}

CallOrigin classify_call(std::string_view document_url, bool top_document, std::string_view label,
                         const WindowAddresses& addresses) {
    return CallOrigin{.url = std::string(document_url),
                      .window_label = std::string(label),
                      .webview_label = std::string(label),
                      .main_frame = top_document,
                      .source = call_source(document_url, addresses)};
}

} // namespace shell::core
