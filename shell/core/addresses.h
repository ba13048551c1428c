// Every address the shell spells: the local content origin in each engine's form, the address a
// window opens with, the service host it belongs to, how an address is written to the log, and
// the folder name the application identifier becomes and the folders a web view keeps its data
// in. Both backends take them from here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/config.h"
#include "shell/result.h"

namespace shell::core {

// The two forms of the one local content origin. WebKitGTK serves a scheme of our own;
// WebView2 serves only http(s) addresses, so there the origin is a name under ".localhost".
enum class LocalOrigin : std::uint8_t {
    custom_scheme, // zvapp://localhost
    named_host,    // http://zvapp.localhost
};

// The origin without a trailing slash, for example "zvapp://localhost".
std::string_view local_origin(LocalOrigin form);

// The path a local address asks for ("/" when it names none), without query and fragment;
// nullopt when url is not on the local origin (another host, scheme or a port).
std::optional<std::string> local_path(std::string_view url, LocalOrigin form);

// The addresses one window works with, made once from its configuration.
struct WindowAddresses {
    LocalOrigin local = LocalOrigin::custom_scheme;
    std::string home;         // where the window opens, and where recovery takes it back to
    std::string service_host; // lower-case host of a home on the web; empty for a local home

    bool is_local(std::string_view url) const { return local_path(url, local).has_value(); }
    // True when url is an address on the service host (never for a local home).
    bool on_service_host(std::string_view url) const;
};

WindowAddresses window_addresses(const WindowConfig& window, LocalOrigin form);

// An address as the log may show it: scheme, host, port and path. The query and fragment are
// left out because they may carry session data.
std::string loggable_address(std::string_view url);

// The application identifier as one folder name under a per-user base folder, or an error when
// it could climb out of that folder or is not a valid name on either platform.
Result<std::string> data_folder_name(std::string_view identifier);

// How the platform writes a path: what makes it absolute and what separates its parts.
enum class PathStyle : std::uint8_t { posix, windows };

// The per-user folders a backend found (WebKitGTK: XDG data and cache; WebView2: the local
// application-data folder alone); nullopt where the platform gave none.
struct UserFolders {
    std::optional<std::string> data;
    std::optional<std::string> cache;
};

// Where a window's web view keeps its profile and its caches; nullopt: the engine's own default.
struct DataFolders {
    std::optional<std::string> data;
    std::optional<std::string> cache;
};

// The window's dataDirectory when it has one, with the caches in its "cache" sub-folder, so the
// whole profile lives where it was configured; else the identifier as one folder under each of
// the user's folders. A configured folder must be an absolute path that names no root, no "..",
// no control or reserved character: the configuration is compiled in, and a relative one would
// move with the working folder of each launch (and the operator's login with it), so it is
// refused rather than guessed at.
Result<DataFolders> data_folders(const WindowConfig& window, std::string_view identifier,
                                 const UserFolders& user, PathStyle style);

} // namespace shell::core
