/*
 * Works out where a window opens, which addresses count as local content or as its service, how an
 * address is logged, and which folders a web view uses. The address half builds a local home from
 * the same origin text that local_path later compares against, so a home made here is recognised
 * as local. The folder half checks either the configured folder or the identifier before join adds
 * anything to it. Bad folder input comes back as a "config" error that names the reason and the
 * offending text. Nothing is kept between calls but two constant origin strings.
 */
#include "core/addresses.h"

#include <algorithm>
#include <array>

#include "core/local_content.h"

namespace shell::core {
namespace {

// The strings are static, so the reference, and the view local_origin makes of it, stay valid
// after the call.
const std::string& origin_text(LocalOrigin form) {
    static const std::string custom = std::string(kLocalScheme) + "://localhost";
    static const std::string named = "http://" + std::string(kLocalHost);
    return form == LocalOrigin::custom_scheme ? custom : named;
}

// ASCII only and independent of the locale; the bytes of multi-byte characters pass unchanged.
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
    // The stem ends at the first dot, so "nul.tar.gz" gives "nul"; without a dot, find returns
    // npos and the whole name is the stem.
    std::string stem(name.substr(0, name.find('.')));
    std::transform(stem.begin(), stem.end(), stem.begin(), lower);
    if (std::find(kPlain.begin(), kPlain.end(), stem) != kPlain.end()) return true;
    // "com1" and "LPT9" match; "com" and "com10" do not, because the stem must be exactly four
    // characters.
    return stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) &&
           stem[3] >= '0' && stem[3] <= '9';
}

bool is_separator(char c, PathStyle style) {
    return c == '/' || (style == PathStyle::windows && c == '\\');
}

std::string join(std::string_view folder, std::string_view name, PathStyle style) {
    std::string path(folder);
    // A folder such as "C:\" already ends in a separator and gets no second one.
    if (!path.empty() && !is_separator(path.back(), style))
        path += style == PathStyle::windows ? '\\' : '/';
    return path + std::string(name);
}

// A configured folder as the engine is to get it, without trailing separators.
Result<std::string> configured_folder(std::string_view path, PathStyle style) {
    const auto refuse = [&](std::string_view why) -> Result<std::string> {
        return make_error("config", "dataDirectory is not a usable folder (" + std::string(why) +
                                        "): " + std::string(path));
    };
    if (path.empty()) return refuse("empty");
    for (const char c : path) {
        // Plain char may be signed: without the cast, UTF-8 bytes from 0x80 up would compare as
        // negative and be refused as control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return refuse("control character");
    }
    std::size_t root = 0; // "/", "X:\" or the "\\" before a server name
    const auto sep = [&](std::size_t i) { return i < path.size() && is_separator(path[i], style); };
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    // Root lengths: "/srv/app" gives 1, "C:\data" 3 and "\\server\share" 2. On Windows "C:data"
    // and "\data" match no branch, since both depend on a current folder or drive.
    if (style == PathStyle::posix && sep(0))
        root = 1;
    else if (style == PathStyle::windows && path.size() >= 3 && letter(path[0]) && path[1] == ':' &&
             sep(2))
        root = 3;
    else if (style == PathStyle::windows && sep(0) && sep(1))
        root = 2;
    else
        return refuse("not an absolute path");
    std::string_view rest = path.substr(root);
    // Only the part after the root is trimmed, so "/srv/app//" leaves "srv/app" and the root keeps
    // its own separator.
    while (!rest.empty() && is_separator(rest.back(), style))
        rest.remove_suffix(1);
    // "/" and "C:\" arrive here with nothing left, for which the search also returns npos.
    if (rest.find_first_not_of(style == PathStyle::windows ? "/\\" : "/") == std::string_view::npos)
        return refuse("a root folder");
    // Checks the parts one by one. In "srv/app" they start at 0 and 4; the next start, 8, is past
    // the size of 7 and ends the loop. A doubled separator gives an empty part, which passes.
    for (std::size_t start = 0; start <= rest.size();) {
        std::size_t end = start;
        while (end < rest.size() && !is_separator(rest[end], style))
            ++end;
        const std::string_view part = rest.substr(start, end - start);
        // Where ".." leads depends on the links on the way; say the folder meant instead.
        if (part == "..") return refuse("a \"..\" in it");
        // The drive's colon lies in the root, outside these parts, so "C:\data" passes while
        // "C:\a:b" is refused.
        if (style == PathStyle::windows && part.find_first_of(":*?\"<>|") != std::string_view::npos)
            return refuse("reserved character");
        start = end + 1;
    }
    return std::string(path.substr(0, root)) + std::string(rest);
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
    rest = rest.substr(0, rest.find_first_of("?#"));
    return rest.empty() ? std::string("/") : std::string(rest);
}

bool WindowAddresses::on_service_host(std::string_view url) const {
    // A local home has an empty service_host; without this test, an address that parses with no
    // host would equal it.
    if (service_host.empty()) return false;
    const auto parsed = parse_absolute_url(url);
    // Scheme and port are not compared; call_source adds the scheme check.
    return parsed && parsed->host == service_host;
}

WindowAddresses window_addresses(const WindowConfig& window, LocalOrigin form) {
    WindowAddresses addresses;
    addresses.local = form;
    if (window.url.kind == WindowUrl::Kind::external) {
        addresses.home = window.url.text;
        // When the address does not parse, home is still set but service_host stays empty, so
        // on_service_host is false for every address.
        if (const auto parsed = parse_absolute_url(window.url.text))
            addresses.service_host = parsed->host;
        return addresses;
    }
    const std::string& path = window.url.text;
    // "index.html" and "/index.html" give the same home, and an empty path gives the origin
    // followed by "/".
    addresses.home = std::string(origin_text(form)) + (path.starts_with("/") ? "" : "/") + path;
    return addresses;
}

std::string loggable_address(std::string_view url) {
    const auto parsed = parse_absolute_url(url);
    // The text itself is not echoed, since without its parts there is no telling where a query
    // begins.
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
    if (identifier.empty() || identifier == "." || identifier == "..")
        return refuse("empty or dots");
    if (identifier.size() > 255) return refuse("too long");
    for (const char c : identifier) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return refuse("control character");
        if (std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos)
            return refuse("separator or reserved character");
    }
    // Windows drops a trailing dot or space, so the folder would be another one.
    if (identifier.back() == '.' || identifier.back() == ' ')
        return refuse("trailing dot or space");
    // The extension does not help here either: an identifier like "aux.example.app" is refused for
    // its first part.
    if (is_device_name(identifier)) return refuse("device name");
    return std::string(identifier);
}

Result<DataFolders> data_folders(const WindowConfig& window, std::string_view identifier,
                                 const UserFolders& user, PathStyle style) {
    // A configured folder decides alone: a bad one is an error, with no fallback to the user's
    // folders. "/srv/app/" gives data "/srv/app" and cache "/srv/app/cache".
    if (window.data_directory) {
        auto folder = configured_folder(*window.data_directory, style);
        if (!folder) return folder.error();
        return DataFolders{*folder, join(*folder, "cache", style)};
    }
    const auto name = data_folder_name(identifier);
    if (!name) return name.error();
    DataFolders folders;
    // Each folder is set on its own, so a missing cache base leaves only the cache to the engine's
    // default.
    if (user.data) folders.data = join(*user.data, *name, style);
    if (user.cache) folders.cache = join(*user.cache, *name, style);
    return folders;
}

} // namespace shell::core
