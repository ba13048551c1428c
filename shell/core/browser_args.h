// The browser argument string a window's web view starts with (WebView2's additional browser
// arguments).
#pragma once

#include <string>

#include "shell/config.h"
#include "shell/result.h"

namespace shell::core {

inline constexpr std::string_view kDefaultBrowserArgs =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection"
    " --autoplay-policy=no-user-gesture-required";

// additionalBrowserArgs unchanged when the window has it; otherwise the default string, plus
// "--proxy-server=<http|socks5>://host:port" when the window has a proxyUrl. A proxy that is
// not an http, https or socks5 address with a plain host name (or IPv4 address) is an error
// rather than being passed on, so it can never add arguments of its own.
Result<std::string> browser_arguments(const WindowConfig& window);

} // namespace shell::core
