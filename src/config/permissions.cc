/*
 * Builds the list of permission names, group by group, and leaves the grants empty. For each group
 * acl() hands a command table and a default table to build_permission_group; the opener group also
 * brings one permission made by hand. The tables are linked by spelling alone: the command emit_to
 * appears in a default as allow-emit-to, with hyphens for underscores. A name in a default has to
 * match a command of its own group or a permission passed in beside it. The core group differs:
 * its default names the default sets of the other core groups.
 */
#include <string_view>

#include "config/config.h"

namespace zv::config {
namespace {

using Names = std::string_view;

// The permission vocabulary, one table per group: the commands, then the default set in the
// order it lists them. The allow-/deny- permissions follow from the commands by one rule.

constexpr Names kCoreDefault[] = {
    "core:path:default",      "core:event:default", "core:window:default",
    "core:webview:default",   "core:app:default",   "core:image:default",
    "core:resources:default", "core:menu:default",  "core:tray:default",
};

// Fourteen commands, of which the default set below takes seven.
constexpr Names kAppCommands[] = {
    "app_hide",
    "app_show",
    "bundle_type",
    "default_window_icon",
    "fetch_data_store_identifiers",
    "identifier",
    "name",
    "register_listener",
    "remove_data_store",
    "remove_listener",
    "set_app_theme",
    "set_dock_visibility",
    "shell_version",
    "version",
};
// Covers the name, both versions, the identifier, the bundle type and the two listener commands.
// The hide, show, theme, dock, icon and data store commands are left out, so the default set does
// not include them.
constexpr Names kAppDefault[] = {
    "allow-version",         "allow-name",        "allow-shell-version",
    "allow-identifier",      "allow-bundle-type", "allow-register-listener",
    "allow-remove-listener",
};

constexpr Names kEventCommands[] = {"emit", "emit_to", "listen", "unlisten"};
// All four commands are here. A command added to the table above stays outside the default until
// its allow- name is added to this list too.
constexpr Names kEventDefault[] = {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"};

constexpr Names kImageCommands[] = {"from_bytes", "from_path", "new", "rgba", "size"};
// Names all five commands, in an order of its own rather than the alphabetical one of the command
// table.
constexpr Names kImageDefault[] = {
    "allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba", "allow-size",
};

constexpr Names kMenuCommands[] = {
    "append",
    "create_default",
    "get",
    "insert",
    "is_checked",
    "is_enabled",
    "items",
    "new",
    "popup",
    "prepend",
    "remove",
    "remove_at",
    "set_accelerator",
    "set_as_app_menu",
    "set_as_help_menu_for_nsapp",
    "set_as_window_menu",
    "set_as_windows_menu_for_nsapp",
    "set_checked",
    "set_enabled",
    "set_icon",
    "set_text",
    "text",
};
// All 22 menu commands are in the default, those that change a menu as well as those that read it.
constexpr Names kMenuDefault[] = {
    "allow-new",
    "allow-append",
    "allow-prepend",
    "allow-insert",
    "allow-remove",
    "allow-remove-at",
    "allow-items",
    "allow-get",
    "allow-popup",
    "allow-create-default",
    "allow-set-as-app-menu",
    "allow-set-as-window-menu",
    "allow-text",
    "allow-set-text",
    "allow-is-enabled",
    "allow-set-enabled",
    "allow-set-accelerator",
    "allow-set-as-windows-menu-for-nsapp",
    "allow-set-as-help-menu-for-nsapp",
    "allow-is-checked",
    "allow-set-checked",
    "allow-set-icon",
};

constexpr Names kPathCommands[] = {
    "basename", "dirname",   "extname", "is_absolute",
    "join",     "normalize", "resolve", "resolve_directory",
};
// All eight path commands are in the default, again in a separate order.
constexpr Names kPathDefault[] = {
    "allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join",
    "allow-dirname",           "allow-extname", "allow-basename",  "allow-is-absolute",
};

constexpr Names kResourcesCommands[] = {"close"};
// The group has one command, so its default covers the whole group.
constexpr Names kResourcesDefault[] = {"allow-close"};

constexpr Names kTrayCommands[] = {
    "get_by_id",
    "new",
    "remove_by_id",
    "set_icon",
    "set_icon_as_template",
    "set_menu",
    "set_show_menu_on_left_click",
    "set_temp_dir_path",
    "set_title",
    "set_tooltip",
    "set_visible",
};
// All eleven tray commands are included, so this default is as wide as the group itself.
constexpr Names kTrayDefault[] = {
    "allow-new",
    "allow-get-by-id",
    "allow-remove-by-id",
    "allow-set-icon",
    "allow-set-menu",
    "allow-set-tooltip",
    "allow-set-title",
    "allow-set-visible",
    "allow-set-temp-dir-path",
    "allow-set-icon-as-template",
    "allow-set-show-menu-on-left-click",
};

constexpr Names kWebviewCommands[] = {
    "clear_all_browsing_data",
    "create_webview",
    "create_webview_window",
    "get_all_webviews",
    "internal_toggle_devtools",
    "print",
    "reparent",
    "set_webview_auto_resize",
    "set_webview_background_color",
    "set_webview_focus",
    "set_webview_position",
    "set_webview_size",
    "set_webview_zoom",
    "webview_close",
    "webview_hide",
    "webview_position",
    "webview_show",
    "webview_size",
};
// Four of the 18 commands: three that read and the devtools toggle. Creating, closing, moving,
// resizing and clearing data are left out, and each needs its own allow- permission.
constexpr Names kWebviewDefault[] = {
    "allow-get-all-webviews",
    "allow-webview-position",
    "allow-webview-size",
    "allow-internal-toggle-devtools",
};

constexpr Names kWindowCommands[] = {
    "available_monitors",
    "center",
    "close",
    "create",
    "current_monitor",
    "cursor_position",
    "destroy",
    "get_all_windows",
    "hide",
    "inner_position",
    "inner_size",
    "internal_toggle_maximize",
    "is_always_on_top",
    "is_closable",
    "is_decorated",
    "is_enabled",
    "is_focused",
    "is_fullscreen",
    "is_maximizable",
    "is_maximized",
    "is_minimizable",
    "is_minimized",
    "is_resizable",
    "is_visible",
    "maximize",
    "minimize",
    "monitor_from_point",
    "outer_position",
    "outer_size",
    "primary_monitor",
    "request_user_attention",
    "scale_factor",
    "set_always_on_bottom",
    "set_always_on_top",
    "set_background_color",
    "set_badge_count",
    "set_badge_label",
    "set_closable",
    "set_content_protected",
    "set_cursor_grab",
    "set_cursor_icon",
    "set_cursor_position",
    "set_cursor_visible",
    "set_decorations",
    "set_effects",
    "set_enabled",
    "set_focus",
    "set_focusable",
    "set_fullscreen",
    "set_icon",
    "set_ignore_cursor_events",
    "set_max_size",
    "set_maximizable",
    "set_min_size",
    "set_minimizable",
    "set_overlay_icon",
    "set_position",
    "set_progress_bar",
    "set_resizable",
    "set_shadow",
    "set_simple_fullscreen",
    "set_size",
    "set_size_constraints",
    "set_skip_taskbar",
    "set_theme",
    "set_title",
    "set_title_bar_style",
    "set_visible_on_all_workspaces",
    "show",
    "start_dragging",
    "start_resize_dragging",
    "theme",
    "title",
    "toggle_maximize",
    "unmaximize",
    "unminimize",
};
// Takes every is_ command and other queries, but no set_ command. internal_toggle_maximize is the
// one entry that changes a window; the plain toggle_maximize, close and hide stay outside.
constexpr Names kWindowDefault[] = {
    "allow-get-all-windows",    "allow-scale-factor",
    "allow-inner-position",     "allow-outer-position",
    "allow-inner-size",         "allow-outer-size",
    "allow-is-fullscreen",      "allow-is-minimized",
    "allow-is-maximized",       "allow-is-focused",
    "allow-is-decorated",       "allow-is-resizable",
    "allow-is-maximizable",     "allow-is-minimizable",
    "allow-is-closable",        "allow-is-visible",
    "allow-is-enabled",         "allow-title",
    "allow-current-monitor",    "allow-primary-monitor",
    "allow-monitor-from-point", "allow-available-monitors",
    "allow-cursor-position",    "allow-theme",
    "allow-is-always-on-top",   "allow-internal-toggle-maximize",
};

constexpr Names kOpenerCommands[] = {"open_path", "open_url", "reveal_item_in_dir"};
// open_path is left out of the default. allow-default-urls comes from no command: it is the
// identifier set in opener_default_urls(), so the two spellings have to change together.
constexpr Names kOpenerDefault[] = {
    "allow-open-url",
    "allow-reveal-item-in-dir",
    "allow-default-urls",
};

// The opener group's one scope permission: the addresses its default set would let a page open.
shell::Permission opener_default_urls() {
    shell::Permission urls;
    urls.identifier = "allow-default-urls";
    // Each entry is a JSON object kept as text, and the raw strings spare escaping its quotes. The
    // four patterns cover mailto, tel, http and https; a file: address, for example, matches none
    // of them.
    urls.allowed_scope =
        std::vector<std::string>{R"({"url":"mailto:*"})", R"({"url":"tel:*"})",
                                 R"({"url":"http://*"})", R"({"url":"https://*"})"};
    return urls;
}

} // namespace

shell::Acl acl() {
    using shell::build_permission_group;
    shell::Acl acl;
    // The core group has no commands of its own; its default points at the nine core: groups built
    // after it. The opener group is not named there, so the core default does not reach it.
    acl.vocabulary = {
        build_permission_group({"core", {}, kCoreDefault}),
        build_permission_group({"core:app", kAppCommands, kAppDefault}),
        build_permission_group({"core:event", kEventCommands, kEventDefault}),
        build_permission_group({"core:image", kImageCommands, kImageDefault}),
        build_permission_group({"core:menu", kMenuCommands, kMenuDefault}),
        build_permission_group({"core:path", kPathCommands, kPathDefault}),
        build_permission_group({"core:resources", kResourcesCommands, kResourcesDefault}),
        build_permission_group({"core:tray", kTrayCommands, kTrayDefault}),
        build_permission_group({"core:webview", kWebviewCommands, kWebviewDefault}),
        build_permission_group({"core:window", kWindowCommands, kWindowDefault}),
        build_permission_group({"opener", kOpenerCommands, kOpenerDefault},
                               {opener_default_urls()}),
    };
    // The program declares no capability, so the grant table stays empty.
    return acl;
}

} // namespace zv::config
