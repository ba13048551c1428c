// The local content origin: path in, (bytes, content type, optional policy header) out.
// Backends only translate their request and response objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/context.h"
#include "shell/result.h"

namespace shell::core {

// WebKitGTK serves the origin as kLocalScheme://localhost/, WebView2 as http://<kLocalHost>/.
inline constexpr std::string_view kLocalScheme = "zvapp";
inline constexpr std::string_view kLocalHost = "zvapp.localhost";

// A longer request path (query and fragment aside) is not looked up: it gets the splash page.
inline constexpr std::size_t kMaxPathBytes = 2048;

struct LocalResponse {
    std::vector<std::uint8_t> body;
    std::string content_type;
    std::optional<std::string> content_security_policy; // set for HTML pages only
};

// The table key a request path names: query and fragment dropped, an empty path read as
// "index.html", then one leading "/" and single "/" separators, with "." and ".." resolved
// inside the root. Percent escapes and backslashes are kept as they are, so they match no key.
std::string normalise_path(std::string_view path);

// The key that is served for path: the normalised key, else it with ".html" or "/index.html"
// appended, else "/index.html".
std::string resolve_key(const AssetTable& table, std::string_view path);

// Looks path up (with the fallbacks to the splash page), decodes it and prepares the policy.
// Error only when a stored value cannot be decoded or the system's random source fails.
Result<LocalResponse> serve_local(const Context& context, std::string_view path);

} // namespace shell::core
