/*
 * Builds and takes apart the addresses a window uses, and checks the identifier that becomes a
 * folder name. Both origin forms come from one pair of fixed strings, so the home address that
 * window_addresses composes is recognised again by local_path. For an external home, the parsed
 * host is stored once and on_service_host compares later addresses with it. Apart from those fixed
 * strings the functions share no state, and bad input comes back as an empty optional, false, a
 * placeholder text or an error.
 */
#include "core/addresses.h"

#include <algorithm>
#include <array>

#include "core/local_content.h"

namespace shell::core {
namespace {

// Both strings are built once and live until the program exits, which is what lets local_origin
// hand out a view of them.
const std::string& origin_text(LocalOrigin form) {
    static const std::string custom = std::string(kLocalScheme) + "://localhost";
    static const std::string named = "http://" + std::string(kLocalHost);
    return form == LocalOrigin::custom_scheme ? custom : named;
}

// Changes ASCII letters only and ignores the locale, so other bytes compare as they are.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (lower(text[i]) != lower(prefix[i])) return false;
    }
    return true;
}

// Names Windows keeps for devices, also with an extension ("nul.txt").
bool is_device_name(std::string_view name) {
    static constexpr std::array<std::string_view, 4> kPlain = {"con", "prn", "aux", "nul"};
    // The stem ends at the first dot, so "NUL.tar.gz" is tested as "nul"; without a dot the whole
    // name is the stem.
    std::string stem(name.substr(0, name.find('.')));
    std::transform(stem.begin(), stem.end(), stem.begin(), lower);
    if (std::find(kPlain.begin(), kPlain.end(), stem) != kPlain.end()) return true;
    // Matches "com1" or "lpt9", but not "com10", which has five characters. The length test comes
    // first because it makes reading stem[3] valid.
    return stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) &&
           stem[3] >= '0' && stem[3] <= '9';
}

} // namespace

std::string_view local_origin(LocalOrigin form) { return origin_text(form); }

std::optional<std::string> local_path(std::string_view url, LocalOrigin form) {
    const std::string_view origin = origin_text(form);
    // Engines hand scheme and host over in lower case; the check does not rely on it.
    if (!starts_with_nocase(url, origin)) return std::nullopt;
    std::string_view rest = url.substr(origin.size());
    if (!rest.empty() && rest[0] != '/' && rest[0] != '?' && rest[0] != '#')
        return std::nullopt; // a longer host name or a port
    // "/a?b#c" becomes "/a", while "?b" becomes empty and is returned as "/". The path keeps its
    // case and any percent escapes.
    rest = rest.substr(0, rest.find_first_of("?#"));
    return rest.empty() ? std::string("/") : std::string(rest);
}

bool WindowAddresses::on_service_host(std::string_view url) const {
    // Without this test, an address that parses with an empty host would equal the empty
    // service_host of a local home.
    if (service_host.empty()) return false;
    const auto parsed = parse_absolute_url(url);
    // Only the host is compared, not scheme or port; call_source adds its own scheme check.
    return parsed && parsed->host == service_host;
}

WindowAddresses window_addresses(const WindowConfig& window, LocalOrigin form) {
    WindowAddresses addresses;
    addresses.local = form;
    if (window.url.kind == WindowUrl::Kind::external) {
        addresses.home = window.url.text;
        // If the external address does not parse, home still holds its text but service_host stays
        // empty, so no address counts as being on the service host.
        if (const auto parsed = parse_absolute_url(window.url.text))
            addresses.service_host = parsed->host;
        return addresses;
    }
    const std::string& path = window.url.text;
    // Adds a slash only when the path lacks one: "index.html" and "/index.html" give the same
    // home.
    addresses.home = std::string(origin_text(form)) + (path.starts_with("/") ? "" : "/") + path;
    return addresses;
}

std::string loggable_address(std::string_view url) {
    const auto parsed = parse_absolute_url(url);
    // The raw text is not echoed, since without parsing there is no telling which part of it is
    // private.
    if (!parsed) return "(unparsable address)";
    if (parsed->host.empty()) {
        // about:blank and the like name nothing private; data: and others may carry anything.
        return parsed->scheme == "about" ? parsed->scheme + ":" + parsed->path
                                         : parsed->scheme + ":...";
    }
    std::string text = parsed->scheme + "://" + parsed->host;
    if (parsed->port) text += ":" + std::to_string(*parsed->port);
    return text + parsed->path;
}

Result<std::string> data_folder_name(std::string_view identifier) {
    const auto refuse = [&](std::string_view why) -> Result<std::string> {
        return make_error("config", "application identifier is not a folder name (" +
                                        std::string(why) + "): " + std::string(identifier));
    };
    // "." and ".." would name the base folder itself or its parent. Refusing the empty identifier
    // here also makes the later back() calls valid.
    if (identifier.empty() || identifier == "." || identifier == "..")
        return refuse("empty or dots");
    if (identifier.size() > 255) return refuse("too long");
    for (const char c : identifier) {
        // Plain char may be signed; without the cast, bytes of 0x80 and above would be negative
        // and every non-ASCII identifier would be refused as a control character.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return refuse("control character");
        if (std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos)
            return refuse("separator or reserved character");
    }
    // Windows drops a trailing dot or space, so the folder would be another one.
    if (identifier.back() == '.' || identifier.back() == ' ')
        return refuse("trailing dot or space");
    if (is_device_name(identifier)) return refuse("device name");
    return std::string(identifier);
}

} // namespace shell::core
