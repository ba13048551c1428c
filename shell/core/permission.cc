/*
 * Turns a group's command list into paired allow and deny permissions, and builds full command
 * names. The permissions carry each command as spelled, while their identifiers use hyphens for
 * underscores.
 */
#include <algorithm>

#include "shell/permissions.h"

namespace shell {

// The prefix is copied as is: "allow" with "read_file" gives "allow-read-file".
std::string permission_identifier(std::string_view prefix, std::string_view command) {
    std::string id(prefix);
    id.push_back('-');
    for (const char c : command)
        id.push_back(c == '_' ? '-' : c);
    return id;
}

PermissionGroup build_permission_group(const GroupSpec& group_def, std::vector<Permission> extra) {
    PermissionGroup group;
    group.key = std::string(group_def.key);
    group.default_set.identifier = "default";
    group.default_set.permissions.assign(group_def.default_set.begin(),
                                         group_def.default_set.end());
    group.permissions = std::move(extra);
    for (const std::string_view command : group_def.commands) {
        Permission allow;
        allow.identifier = permission_identifier("allow", command);
        allow.allowed_commands = {std::string(command)};
        Permission deny;
        deny.identifier = permission_identifier("deny", command);
        deny.denied_commands = {std::string(command)};
        group.permissions.push_back(std::move(allow));
        group.permissions.push_back(std::move(deny));
    }
    // Extras are sorted in with the generated pairs; duplicates stay, and std::sort fixes no order
    // between equal identifiers.
    std::sort(group.permissions.begin(), group.permissions.end(),
              [](const Permission& a, const Permission& b) { return a.identifier < b.identifier; });
    return group;
}

std::string full_command_name(std::string_view group_key, std::string_view command) {
    constexpr std::string_view kCorePrefix = "core:";
    // One leading "core:" is dropped, so "core:window" and "window" both give
    // "plugin:window|close" for the command "close".
    if (group_key.starts_with(kCorePrefix)) group_key.remove_prefix(kCorePrefix.size());
    std::string name = "plugin:";
    name.append(group_key);
    name.push_back('|');
    name.append(command);
    return name;
}

} // namespace shell
