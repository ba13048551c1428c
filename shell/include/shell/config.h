// The configuration record the application hands to the shell: identity, window definitions,
// security section and packaging values. Built once, read-only afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "shell/url.h"

namespace shell {

enum class TitleBarStyle : std::uint8_t { visible, transparent, overlay };
enum class Theme : std::uint8_t { light, dark };
enum class BackgroundThrottling : std::uint8_t { disabled, suspend, throttle };
enum class ScrollBarStyle : std::uint8_t { standard, fluent_overlay };

struct Size {
    double width = 0;
    double height = 0;
};

struct Position {
    double x = 0;
    double y = 0;
};

struct Color {
    std::uint8_t red = 0, green = 0, blue = 0, alpha = 0;
};

// Either a plain switch or a margin kept free at the monitor's edges.
using PreventOverflow = std::variant<bool, Size>;

struct WindowEffects {
    std::vector<std::string> effects;
    std::optional<std::string> state;
    std::optional<double> radius;
    std::optional<Color> color;
};

// Where a window starts: an absolute web address, or a path inside the local content origin.
struct WindowUrl {
    enum class Kind : std::uint8_t { external, app };
    Kind kind = Kind::app;
    std::string text; // the address or the app path as configured
    Url parsed;       // filled by assembly for external addresses
};

// One window definition. The members follow the configuration keys in their declaration order;
// tests bind all of them at once, so adding or reordering a field is caught.
struct WindowConfig {
    std::string label;                                                 // label
    bool create = true;                                                // create
    WindowUrl url;                                                     // url
    std::optional<std::string> user_agent;                             // userAgent
    bool drag_drop_enabled = true;                                     // dragDropEnabled
    bool center = false;                                               // center
    std::optional<double> x;                                           // x
    std::optional<double> y;                                           // y
    double width = 800;                                                // width
    double height = 600;                                               // height
    std::optional<double> min_width;                                   // minWidth
    std::optional<double> min_height;                                  // minHeight
    std::optional<double> max_width;                                   // maxWidth
    std::optional<double> max_height;                                  // maxHeight
    std::optional<PreventOverflow> prevent_overflow;                   // preventOverflow
    bool resizable = true;                                             // resizable
    bool maximizable = true;                                           // maximizable
    bool minimizable = true;                                           // minimizable
    bool closable = true;                                              // closable
    std::string title;                                                 // title
    bool fullscreen = false;                                           // fullscreen
    bool focus = true;                                                 // focus
    bool focusable = true;                                             // focusable
    bool transparent = false;                                          // transparent
    bool maximized = false;                                            // maximized
    bool visible = true;                                               // visible
    bool decorations = true;                                           // decorations
    bool always_on_bottom = false;                                     // alwaysOnBottom
    bool always_on_top = false;                                        // alwaysOnTop
    bool visible_on_all_workspaces = false;                            // visibleOnAllWorkspaces
    bool content_protected = false;                                    // contentProtected
    bool skip_taskbar = false;                                         // skipTaskbar
    std::optional<std::string> window_classname;                       // windowClassname
    std::optional<Theme> theme;                                        // theme
    TitleBarStyle title_bar_style = TitleBarStyle::visible;            // titleBarStyle
    std::optional<Position> traffic_light_position;                    // trafficLightPosition
    bool hidden_title = false;                                         // hiddenTitle
    bool accept_first_mouse = false;                                   // acceptFirstMouse
    std::optional<std::string> tabbing_identifier;                     // tabbingIdentifier
    std::optional<std::string> additional_browser_args;                // additionalBrowserArgs
    bool shadow = true;                                                // shadow
    std::optional<WindowEffects> window_effects;                       // windowEffects
    bool incognito = false;                                            // incognito
    std::optional<std::string> parent;                                 // parent
    std::optional<std::string> proxy_url;                              // proxyUrl
    bool zoom_hotkeys_enabled = false;                                 // zoomHotkeysEnabled
    bool browser_extensions_enabled = false;                           // browserExtensionsEnabled
    bool use_https_scheme = false;                                     // useHttpsScheme
    std::optional<bool> devtools;                                      // devtools
    std::optional<Color> background_color;                             // backgroundColor
    std::optional<BackgroundThrottling> background_throttling;         // backgroundThrottling
    bool javascript_disabled = false;                                  // javascriptDisabled
    bool allow_link_preview = true;                                    // allowLinkPreview
    bool disable_input_accessory_view = false;                         // disableInputAccessoryView
    std::optional<std::string> data_directory;                         // dataDirectory
    std::optional<std::array<std::uint8_t, 16>> data_store_identifier; // dataStoreIdentifier
    ScrollBarStyle scroll_bar_style = ScrollBarStyle::standard;        // scrollBarStyle
};

inline constexpr std::size_t kWindowConfigFieldCount = 57;

struct SemVer {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::string pre;
    std::string build;
};

struct PackageInfo {
    std::string name;
    SemVer version;
    std::string authors;
    std::string description;
    std::string crate_name; // the package name used by installers and data paths
};

// Content security policy held as directive name to source text. The map gives no
// order guarantee that anything may rely on.
struct CspSource {
    // An inline source text, or a list of sources joined with spaces when serialised.
    std::variant<std::string, std::vector<std::string>> value;
};
using DirectiveMap = std::map<std::string, CspSource>;

// Which directives the shell may add nonces and hashes to.
using CspModification = std::variant<bool /*dangerous_disable: never touch*/,
                                     std::vector<std::string> /*directives to leave alone*/>;

enum class ScriptPattern : std::uint8_t { brownfield, isolation };

struct AssetProtocol {
    bool enabled = false;
    std::vector<std::string> scope;
};

struct SecurityConfig {
    std::optional<DirectiveMap> csp;
    std::optional<DirectiveMap> dev_csp;
    bool freeze_prototype = false;
    CspModification dangerous_disable_asset_csp_modification = false;
    AssetProtocol asset_protocol;
    ScriptPattern pattern = ScriptPattern::brownfield;
    std::vector<std::pair<std::string, std::string>> headers; // extra response headers
    std::vector<std::string> capabilities;
};

enum class WebviewInstallMode : std::uint8_t {
    download_bootstrapper,
    embed_bootstrapper,
    offline_installer,
    fixed_runtime,
    skip
};

struct BundleConfig {
    std::vector<std::string> icons;
    WebviewInstallMode webview_install_mode = WebviewInstallMode::download_bootstrapper;
    std::optional<std::string> fixed_runtime_path;
};

// The question the shell asks over a page that stopped answering, in the language of the
// interface.
struct HungPageTexts {
    std::string title;
    std::string text;
    std::string wait;    // the button that keeps the page
    std::string go_home; // the button that leaves it for the home page
};

// What the shell says to the operator, in the application's words: the shell has none of its
// own for these.
struct Texts {
    HungPageTexts hung_page;
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<WindowConfig> windows;
    bool with_global_api = false; // pages get the global script interface
    SecurityConfig security;
    bool tray_icon = false;
    std::map<std::string, std::string> plugin_settings;
    std::string dev_url;
    std::string frontend_dist;
    BundleConfig bundle;
    Texts texts;
};

} // namespace shell
