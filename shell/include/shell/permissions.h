// The permission vocabulary (what a capability could grant) and the grant table (what the
// application's capabilities do grant, resolved per command at build time).
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct Permission {
    std::string identifier;
    std::vector<std::string> allowed_commands;
    std::vector<std::string> denied_commands;
    // Scope entries as JSON texts; absent when the permission carries no scope.
    std::optional<std::vector<std::string>> allowed_scope;
    std::optional<std::vector<std::string>> denied_scope;
};

struct PermissionSet {
    std::string identifier;
    std::string description;
    std::vector<std::string> permissions;
};

struct PermissionGroup {
    std::string key; // e.g. "core:window", "opener"
    PermissionSet default_set;
    std::vector<Permission> permissions; // ordered by identifier
};

// One resolved grant of a command to pages.
struct Grant {
    std::string capability;
    std::vector<std::string> windows;     // label patterns, '*' matches any run
    std::vector<std::string> webviews;    // label patterns, '*' matches any run
    std::vector<std::string> remote_urls; // URL patterns; empty means local content only
    bool local = true;
};

struct GrantTable {
    std::map<std::string, std::vector<Grant>> allowed_commands; // full command name -> grants
    std::map<std::string, std::vector<Grant>> denied_commands;
    std::map<std::string, std::vector<std::string>> command_scopes;
    std::map<std::string, std::vector<std::string>> global_scopes;
};

struct Acl {
    std::vector<PermissionGroup> vocabulary;
    GrantTable grants;
};

// A group of shell operations as the configuration lists it: its key, its commands and the
// identifiers of its default set, in order. Extra permissions (scope-only ones) come apart.
struct GroupSpec {
    std::string_view key;
    std::span<const std::string_view> commands;
    std::span<const std::string_view> default_set;
};

// "allow-" / "deny-" + the command with underscores turned into hyphens.
std::string permission_identifier(std::string_view prefix, std::string_view command);

// The group with one allow- and one deny- permission per command, plus extra, ordered by
// identifier.
PermissionGroup build_permission_group(const GroupSpec& group_def,
                                       std::vector<Permission> extra = {});

// "plugin:" + group key without "core:" + "|" + command.
std::string full_command_name(std::string_view group_key, std::string_view command);

} // namespace shell
