/*
 * Chooses the argument string for a window's web view: the window's own arguments, the defaults,
 * or the defaults plus a proxy switch rebuilt from the parsed proxy address.
 */
#include "core/browser_args.h"

#include "shell/url.h"

namespace shell::core {
namespace {

Error bad_proxy(const std::string& text, std::string_view why) {
    return make_error("config", "invalid proxy URL \"" + text + "\": " + std::string(why));
}

} // namespace

Result<std::string> browser_arguments(const WindowConfig& window) {
    // The window's own string replaces the defaults and also wins over proxy_url, which is then
    // not even checked.
    if (window.additional_browser_args) return *window.additional_browser_args;

    std::string args(kDefaultBrowserArgs);
    if (!window.proxy_url) return args;

    const std::string& text = *window.proxy_url;
    // The parser refuses spaces, quotes and control characters, which is what would let the
    // value split into further arguments.
    auto url = parse_absolute_url(text);
    if (!url) return bad_proxy(text, url.error().message);

    std::string kind;
    std::uint16_t default_port = 0;
    if (url->scheme == "http" || url->scheme == "https") {
        kind = "http";
        default_port = url->scheme == "http" ? 80 : 443;
    } else if (url->scheme == "socks5") {
        kind = "socks5";
    } else {
        return bad_proxy(text, "the scheme must be http, https or socks5");
    }
    if (!is_valid_host_name(url->host)) return bad_proxy(text, "the host is not a plain host name");
    const std::uint16_t port = url->port.value_or(default_port);
    // socks5 has no default here, so leaving out its port ends in this error, as does an explicit
    // port 0.
    if (port == 0) return bad_proxy(text, "a non-zero port is required");

    args += " --proxy-server=" + kind + "://" + url->host + ":" + std::to_string(port);
    return args;
}

} // namespace shell::core
