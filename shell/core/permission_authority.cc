/*
 * Decides whether a grant covers a page's call. Denials are searched before allowances; each table
 * is looked up by exact command name and then tried grant by grant. Patterns apply only to window
 * labels, web view labels and URLs.
 */
#include "core/permission_authority.h"

#include <algorithm>

namespace shell::core {
namespace {

bool any_match(const std::vector<std::string>& patterns, std::string_view text) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& p) { return glob_match(p, text); });
}

// A window or a web view match is enough for the page part. Local content then needs the local
// flag; service_host and other alike need a matching remote URL.
bool covers(const Grant& grant, const CallOrigin& origin) {
    const bool page = any_match(grant.windows, origin.window_label) ||
                      any_match(grant.webviews, origin.webview_label);
    if (!page) return false;
    if (origin.source == CallSource::local_origin) return grant.local;
    return any_match(grant.remote_urls, origin.url);
}

const Grant* first_covering(const std::map<std::string, std::vector<Grant>>& table,
                            std::string_view full_name, const CallOrigin& origin) {
    const auto it = table.find(std::string(full_name));
    if (it == table.end()) return nullptr;
    for (const Grant& grant : it->second)
        if (covers(grant, origin)) return &grant;
    return nullptr;
}

} // namespace

bool glob_match(std::string_view pattern, std::string_view text) {
    // Greedy match with one back-track point: the last '*' seen.
    std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            // The star takes one more character and matching restarts after it: "a*c" on "abcc"
            // first settles on the inner c, then comes back here to reach the last one.
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    // The text is used up, so what remains of the pattern may only be stars, which match nothing.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

PermissionAuthority::PermissionAuthority(GrantTable grants) : grants_(std::move(grants)) {}

std::optional<Grant> PermissionAuthority::find_grant(std::string_view full_name,
                                                     const CallOrigin& origin) const {
    // Sub-frames may hold documents of any origin; the shell only ever talks to the top one.
    if (!origin.main_frame) return std::nullopt;
    // A denial counts only if it covers this origin too, so a command can be denied to one window
    // and allowed to another.
    if (first_covering(grants_.denied_commands, full_name, origin)) return std::nullopt;
    if (const Grant* grant = first_covering(grants_.allowed_commands, full_name, origin))
        return *grant;
    return std::nullopt;
}

} // namespace shell::core
