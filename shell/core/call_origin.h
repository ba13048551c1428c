// Where a page call came from, decided once for both engines from what each reports: the
// address of the document that posted it and whether that is the top document. WebKitGTK gives
// the web view's address (its handler does not say which frame posted); WebView2 gives the
// sender's address, which is the top document's when it matches the web view's source.
#pragma once

#include <string_view>

#include "core/addresses.h"
#include "core/permission_authority.h"

namespace shell::core {

CallSource call_source(std::string_view document_url, const WindowAddresses& addresses);

// label is the window's (and its web view's) label.
CallOrigin classify_call(std::string_view document_url, bool top_document, std::string_view label,
                         const WindowAddresses& addresses);

} // namespace shell::core
