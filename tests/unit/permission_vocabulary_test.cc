/*
 * Compares the compiled-in permission tables with a JSON copy of the same groups, and tests the
 * small functions that build identifiers, full command names and groups. Both sides are loaded
 * once, on first use, and then shared by the tests as constant data. Groups are matched by
 * position, so the order of the JSON file matters as much as its content; the first test
 * establishes that order, and the following ones rely on it when they index both lists together.
 */
#include <algorithm>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "config/config.h"
#include "shell/permissions.h"

namespace {

using nlohmann::json;
using shell::Permission;
using shell::PermissionGroup;

// The groups as the product lists them (key, commands, default set), kept as test data so the
// compiled-in tables are checked against an independent copy.
const json& expected_groups() {
    // Loaded once and kept until the program ends. Parsing does not throw; a broken file leaves a
    // discarded value, which the array check of the first test reports.
    static const json groups = [] {
        std::ifstream in(std::string(ZV_SOURCE_DIR) +
                         "/tests/e2e/fixtures/permissions/vocabulary.json");
        EXPECT_TRUE(in) << "vocabulary.json not found";
        return json::parse(in, nullptr, false);
    }();
    return groups;
}

const shell::Acl& app_acl() {
    // Kept as a static copy so that the references and the pointers from find stay valid
    // throughout a test.
    static const shell::Acl acl = zv::config::acl();
    return acl;
}

// Returns a pointer into the group, valid as long as the group is, or null if no permission has
// that identifier. Of several equal identifiers it would give the first, so duplicates are checked
// for separately.
const Permission* find(const PermissionGroup& group, const std::string& id) {
    const auto it = std::find_if(group.permissions.begin(), group.permissions.end(),
                                 [&](const Permission& p) { return p.identifier == id; });
    return it == group.permissions.end() ? nullptr : &*it;
}

// Turns set_always_on_top into set-always-on-top. The tests apply this rule themselves instead of
// asking permission_identifier, so the expected names do not depend on the code they check.
std::string hyphens(std::string s) {
    std::replace(s.begin(), s.end(), '_', '-');
    return s;
}

TEST(PermissionVocabulary, HasTheElevenGroupsInOrder) {
    ASSERT_TRUE(expected_groups().is_array());
    std::vector<std::string> expected, actual;
    for (const auto& g : expected_groups())
        expected.push_back(g["key"]);
    for (const auto& g : app_acl().vocabulary)
        actual.push_back(g.key);
    EXPECT_EQ(actual.size(), 11u);
    EXPECT_EQ(actual, expected);
}

// Each command must yield two permissions: one that allows just that command and denies nothing,
// and its mirror image. Neither may carry a scope. Group by group, the identifiers must then be
// exactly these and no others.
TEST(PermissionVocabulary, EachCommandHasExactlyItsAllowAndDenyPermission) {
    ASSERT_EQ(app_acl().vocabulary.size(), expected_groups().size());
    for (std::size_t i = 0; i < expected_groups().size(); ++i) {
        const json& group_row = expected_groups()[i];
        const PermissionGroup& group = app_acl().vocabulary[i];
        SCOPED_TRACE(group.key);
        std::set<std::string> expected_ids;
        for (const std::string command : group_row["commands"]) {
            const std::string allow = "allow-" + hyphens(command);
            const std::string deny = "deny-" + hyphens(command);
            expected_ids.insert(allow);
            expected_ids.insert(deny);
            const Permission* a = find(group, allow);
            const Permission* d = find(group, deny);
            // An assertion, because the pointer is followed just below; a missing permission ends
            // the test instead of crashing it.
            ASSERT_NE(a, nullptr) << allow;
            ASSERT_NE(d, nullptr) << deny;
            EXPECT_EQ(a->allowed_commands, std::vector<std::string>{command});
            EXPECT_TRUE(a->denied_commands.empty());
            EXPECT_TRUE(d->allowed_commands.empty());
            EXPECT_EQ(d->denied_commands, std::vector<std::string>{command});
            for (const Permission* p : {a, d}) {
                EXPECT_FALSE(p->allowed_scope.has_value()) << p->identifier;
                EXPECT_FALSE(p->denied_scope.has_value()) << p->identifier;
            }
        }
        // The one permission that belongs to no command, so the loop over the commands cannot have
        // added it.
        if (group.key == "opener") expected_ids.insert("allow-default-urls");
        std::set<std::string> actual_ids;
        for (const Permission& p : group.permissions)
            actual_ids.insert(p.identifier);
        EXPECT_EQ(actual_ids, expected_ids);
        // A set swallows repeated identifiers, so a size smaller than that of the list means that
        // one occurs twice.
        EXPECT_EQ(actual_ids.size(), group.permissions.size()) << "duplicate identifiers";
    }
}

// Equal neighbours would count as sorted here; the test above is the one that rules them out.
TEST(PermissionVocabulary, PermissionsAreOrderedByIdentifier) {
    for (const PermissionGroup& group : app_acl().vocabulary) {
        EXPECT_TRUE(std::is_sorted(
            group.permissions.begin(), group.permissions.end(),
            [](const Permission& a, const Permission& b) { return a.identifier < b.identifier; }))
            << group.key;
    }
}

TEST(PermissionVocabulary, CountsAre162Commands324CommandPermissionsAndOneScopePermission) {
    std::size_t commands = 0, command_permissions = 0, scope_permissions = 0;
    for (const PermissionGroup& group : app_acl().vocabulary) {
        for (const Permission& p : group.permissions) {
            // Only allowed commands are added up, so a command is counted once although its deny
            // permission names it again. That gives 162 commands, 2 * 162 = 324 command
            // permissions, and one permission that names no command at all.
            commands += p.allowed_commands.size();
            if (p.allowed_commands.empty() && p.denied_commands.empty())
                ++scope_permissions;
            else
                ++command_permissions;
        }
    }
    EXPECT_EQ(commands, 162u);
    EXPECT_EQ(command_permissions, 324u);
    EXPECT_EQ(scope_permissions, 1u);
}

// The lists are compared as vectors, so the order of the entries has to agree as well. The second
// half makes sure that no entry points at something that does not exist.
TEST(PermissionVocabulary, DefaultSetsListTheirPermissionsInOrder) {
    ASSERT_EQ(app_acl().vocabulary.size(), expected_groups().size());
    std::set<std::string> keys;
    for (const PermissionGroup& group : app_acl().vocabulary)
        keys.insert(group.key);
    for (std::size_t i = 0; i < expected_groups().size(); ++i) {
        const PermissionGroup& group = app_acl().vocabulary[i];
        SCOPED_TRACE(group.key);
        EXPECT_EQ(group.default_set.identifier, "default");
        EXPECT_EQ(group.default_set.description, "");
        EXPECT_EQ(group.default_set.permissions,
                  expected_groups()[i]["defaultSet"].get<std::vector<std::string>>());
        // Every entry names something that exists: a permission of the group, or for core
        // another group's default set.
        for (const std::string& entry : group.default_set.permissions) {
            if (group.key == "core") {
                ASSERT_TRUE(entry.ends_with(":default")) << entry;
                // Cuts off ":default", which is 8 characters, so "core:window:default" leaves the
                // key "core:window". The assertion before it guarantees that the entry is long
                // enough.
                EXPECT_TRUE(keys.count(entry.substr(0, entry.size() - 8))) << entry;
            } else {
                EXPECT_NE(find(group, entry), nullptr) << entry;
            }
        }
    }
}

TEST(PermissionVocabulary, OpenerScopePermissionCoversTheFourDefaultUrls) {
    const auto it = std::find_if(app_acl().vocabulary.begin(), app_acl().vocabulary.end(),
                                 [](const PermissionGroup& g) { return g.key == "opener"; });
    // Needed before the iterator is followed; without an opener group there would be nothing to
    // look into.
    ASSERT_NE(it, app_acl().vocabulary.end());
    const Permission* urls = find(*it, "allow-default-urls");
    ASSERT_NE(urls, nullptr);
    EXPECT_TRUE(urls->allowed_commands.empty());
    EXPECT_TRUE(urls->denied_commands.empty());
    EXPECT_FALSE(urls->denied_scope.has_value());
    ASSERT_TRUE(urls->allowed_scope.has_value());
    std::vector<json> entries;
    // Scope entries are stored as JSON text. Parsing them first means that spacing does not
    // matter, only the values and their order.
    for (const std::string& text : *urls->allowed_scope)
        entries.push_back(json::parse(text));
    EXPECT_EQ(entries, (std::vector<json>{{{"url", "mailto:*"}},
                                          {{"url", "tel:*"}},
                                          {{"url", "http://*"}},
                                          {{"url", "https://*"}}}));
}

// All four parts must be empty, the scopes as well as the allowed and denied commands.
TEST(PermissionVocabulary, GrantTableIsEmpty) {
    const shell::GrantTable& grants = app_acl().grants;
    EXPECT_TRUE(grants.allowed_commands.empty());
    EXPECT_TRUE(grants.denied_commands.empty());
    EXPECT_TRUE(grants.command_scopes.empty());
    EXPECT_TRUE(grants.global_scopes.empty());
}

// The two names follow different rules: an identifier replaces underscores with hyphens, while a
// full name keeps them, as in plugin:opener|open_url. A leading "core:" is dropped, so core:window
// and close give plugin:window|close.
TEST(PermissionRule, BuildsIdentifiersAndFullNames) {
    EXPECT_EQ(shell::permission_identifier("allow", "set_always_on_top"),
              "allow-set-always-on-top");
    EXPECT_EQ(shell::permission_identifier("deny", "set_always_on_top"), "deny-set-always-on-top");
    EXPECT_EQ(shell::permission_identifier("allow", "new"), "allow-new");

    struct Case {
        const char* key;
        const char* command;
        const char* full;
    };
    const Case cases[] = {
        {"core:window", "close", "plugin:window|close"},
        {"opener", "open_url", "plugin:opener|open_url"},
        {"core:webview", "internal_toggle_devtools", "plugin:webview|internal_toggle_devtools"},
        {"core:resources", "close", "plugin:resources|close"},
        // Only a leading "core:" goes; a key merely containing it keeps it.
        {"x:core:y", "z", "plugin:x:core:y|z"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shell::full_command_name(c.key, c.command), c.full);
}

// The commands are given out of order on purpose. Two commands make four permissions, and the
// extra one must be sorted in among them rather than put at the end: allow-m belongs between
// allow-alpha-beta and allow-zeta.
TEST(PermissionRule, GroupBuilderSortsAndKeepsExtraPermissions) {
    const std::string_view commands[] = {"zeta", "alpha_beta"};
    const std::string_view defaults[] = {"allow-zeta"};
    Permission extra;
    extra.identifier = "allow-m";
    extra.allowed_scope = std::vector<std::string>{"{}"};
    const PermissionGroup g = shell::build_permission_group({"k", commands, defaults}, {extra});
    std::vector<std::string> ids;
    for (const Permission& p : g.permissions)
        ids.push_back(p.identifier);
    EXPECT_THAT(ids, ::testing::ElementsAre("allow-alpha-beta", "allow-m", "allow-zeta",
                                            "deny-alpha-beta", "deny-zeta"));
    EXPECT_EQ(g.default_set.permissions, std::vector<std::string>{"allow-zeta"});
    // Index 1 is allow-m in the order just checked; its scope must have survived the sorting.
    ASSERT_TRUE(g.permissions[1].allowed_scope.has_value());
}

} // namespace
