// The local content origin: path in, (bytes, content type, optional policy header) out.
// Backends only translate their request and response objects.
#pragma once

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

struct LocalResponse {
    std::vector<std::uint8_t> body;
    std::string content_type;
    std::optional<std::string> content_security_policy; // set for HTML pages only
};

// Looks path up (with the fallbacks to the splash page), decodes it and prepares the policy.
// Error only when a stored value cannot be decoded.
Result<LocalResponse> serve_local(const Context& context, std::string_view path);

} // namespace shell::core
