/*
 * Checks who may call which command. PermissionAuthority is built from a grant table and asked,
 * through find_grant, about a command name and the origin of a call. One test takes the
 * compiled-in table and expects no grant for any command listed in the shared vocabulary file;
 * another uses a small table of its own to show the matching rules. The last covers the glob
 * matching by itself.
 */
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "config/config.h"
#include "core/permission_authority.h"

namespace {

using shell::Grant;
using shell::GrantTable;
using shell::core::CallOrigin;
using shell::core::PermissionAuthority;

std::vector<std::string> all_full_names() {
    std::ifstream in(std::string(ZV_SOURCE_DIR) +
                     "/tests/e2e/fixtures/permissions/vocabulary.json");
    // Parses without exceptions, so a missing file or broken JSON gives a discarded value, which
    // is not an array and is caught just below.
    const auto groups = nlohmann::json::parse(in, nullptr, false);
    std::vector<std::string> names;
    if (!groups.is_array()) {
        // Reports the failure but returns an empty list; the caller's check on the number of names
        // then stops its test.
        ADD_FAILURE() << "vocabulary.json missing or broken";
        return names;
    }
    for (const auto& g : groups)
        for (const std::string command : g["commands"])
            names.push_back(shell::full_command_name(g["key"].get<std::string>(), command));
    return names;
}

// Leaves source and main_frame at their defaults. The grant expected for this origin shows that
// the defaults describe a main frame that is not treated as local content.
CallOrigin hosted() {
    return {.url = "https://pos.example.test/zorvendarestaurantapp",
            .window_label = "main",
            .webview_label = "main"};
}
CallOrigin local() {
    return {.url = "zvapp://localhost/index.html",
            .window_label = "main",
            .webview_label = "main",
            .source = shell::core::CallSource::local_origin};
}
CallOrigin with_window(CallOrigin o, std::string label) {
    // Changes both labels together, so that neither still says main.
    o.window_label = o.webview_label = std::move(label);
    return o;
}
CallOrigin subframe(CallOrigin o) {
    o.main_frame = false;
    return o;
}

TEST(PermissionAuthority, CompiledInTableGrantsNothingToAnyPage) {
    const PermissionAuthority authority(zv::config::acl().grants);
    const CallOrigin origins[] = {hosted(), local(), with_window(hosted(), "other"),
                                  subframe(hosted()), CallOrigin{}};
    const auto names = all_full_names();
    // Guards the loops below, which would pass without checking anything if the list were empty.
    // With five origins they make 810 checks.
    ASSERT_EQ(names.size(), 162u);
    for (const CallOrigin& origin : origins)
        for (const std::string& name : names)
            EXPECT_FALSE(authority.find_grant(name, origin)) << name << " from " << origin.url;
}

// A table with grants shows the matching itself; the application never has one.
GrantTable fixture_table() {
    GrantTable t;
    // Three commands cover the combinations: close is for remote pages in main only, title is for
    // local content in any window, and hide is allowed to both but denied to remote pages.
    t.allowed_commands["plugin:window|close"] = {
        Grant{.capability = "remote",
              .windows = {"main"},
              .webviews = {},
              .remote_urls = {"https://pos.example.test/*"},
              .local = false}};
    t.allowed_commands["plugin:window|title"] = {Grant{
        .capability = "local", .windows = {"*"}, .webviews = {}, .remote_urls = {}, .local = true}};
    t.allowed_commands["plugin:window|hide"] = {Grant{.capability = "both",
                                                      .windows = {"main"},
                                                      .webviews = {},
                                                      .remote_urls = {"https://pos.example.test/*"},
                                                      .local = true}};
    t.denied_commands["plugin:window|hide"] = {Grant{.capability = "deny",
                                                     .windows = {"main"},
                                                     .webviews = {},
                                                     .remote_urls = {"https://pos.example.test/*"},
                                                     .local = false}};
    return t;
}

TEST(PermissionAuthority, MatchesWindowOriginAndDenials) {
    const PermissionAuthority authority(fixture_table());
    CallOrigin other_site = hosted();
    other_site.url = "https://evil.example/zorvendarestaurantapp";
    CallOrigin prefix_trick = hosted();
    // The pattern has a slash before its star, so after pos.example.test it needs "/" where this
    // address has ".". Without that slash in the pattern, the address would match.
    prefix_trick.url = "https://pos.example.test.evil.example/";

    struct Case {
        const char* what;
        const char* cmd;
        CallOrigin origin;
        bool granted;
    };
    const Case cases[] = {
        {"hosted page in main", "plugin:window|close", hosted(), true},
        {"other window", "plugin:window|close", with_window(hosted(), "second"), false},
        {"other site", "plugin:window|close", other_site, false},
        {"host as a prefix", "plugin:window|close", prefix_trick, false},
        {"local content, remote-only grant", "plugin:window|close", local(), false},
        {"sub-frame", "plugin:window|close", subframe(hosted()), false},
        {"local grant from local content", "plugin:window|title", local(), true},
        {"local grant from the hosted page", "plugin:window|title", hosted(), false},
        {"denial beats grant", "plugin:window|hide", hosted(), false},
        {"denial for remote only", "plugin:window|hide", local(), true},
        {"command without entry", "plugin:window|show", hosted(), false},
    };
    // The last two hide cases differ only in origin: the denial has local set to false, so it
    // stops the hosted page and leaves local content with its grant.
    for (const Case& c : cases)
        EXPECT_EQ(authority.find_grant(c.cmd, c.origin).has_value(), c.granted) << c.what;
}

// A star stands for any run of characters, including none, and the pattern must cover the whole
// text. In "abab" the two stars of "*b*b" each take an "a", while "abba" fails because it does not
// end in "b". A question mark is an ordinary character here and does not match "x".
TEST(GlobMatch, StarMatchesAnyRunOnly) {
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
    };
    const Case cases[] = {
        {"main", "main", true},
        {"main", "mainx", false},
        {"main", "mai", false},
        {"*", "", true},
        {"*", "anything", true},
        {"", "", true},
        {"", "x", false},
        {"a*c", "abbbc", true},
        {"a*c", "abbbd", false},
        {"https://h/*", "https://h/", true},
        {"https://h/*", "https://h", false},
        {"*b*b", "abab", true},
        {"*b*b", "abba", false},
        {"?", "x", false},
        {"a**", "a", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shell::core::glob_match(c.pattern, c.text), c.match)
            << c.pattern << " vs " << c.text;
}

} // namespace
