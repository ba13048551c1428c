// The permission authority: built once at start-up from the grant table, it answers for each
// page call whether a grant covers that command from that page. Nothing changes it afterwards.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/permissions.h"

namespace shell::core {

// Which site the calling document belongs to.
enum class CallSource : std::uint8_t {
    local_origin, // the shell's own local content
    service_host, // the hosted service the window opens
    other,        // anything else: another site, about:blank, an error page
};

// Where a page call came from, as the transport saw it (not as the page claims). Backends make
// it with classify_call (core/call_origin.h).
struct CallOrigin {
    std::string url; // address of the calling document
    std::string window_label;
    std::string webview_label;
    bool main_frame = true;
    CallSource source = CallSource::other;
};

class PermissionAuthority {
public:
    explicit PermissionAuthority(GrantTable grants);

    // The grant that lets origin call full_name, or none. An explicit denial that matches wins
    // over any grant; calls from sub-frames are never granted.
    std::optional<Grant> find_grant(std::string_view full_name, const CallOrigin& origin) const;

private:
    GrantTable grants_;
};

// Glob match where '*' stands for any run of characters (also none); nothing else is special.
bool glob_match(std::string_view pattern, std::string_view text);

} // namespace shell::core
