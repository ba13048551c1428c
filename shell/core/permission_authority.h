// The permission authority: built once at start-up from the grant table, it answers for each
// page call whether a grant covers that command from that page. Nothing changes it afterwards.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/permissions.h"

namespace shell::core {

// Where a page call came from, as the transport saw it (not as the page claims).
struct CallOrigin {
    std::string url; // address of the calling document
    std::string window_label;
    std::string webview_label;
    bool main_frame = true;
    bool local_content = false; // the document comes from the shell's local content origin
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
