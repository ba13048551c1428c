#include "core/navigation.h"

#include <array>

#include "core/local_content.h"
#include "shell/url.h"

namespace shell::core {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_scheme_char(char c) {
    return is_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Long enough for any registered scheme; a longer one is not named in full.
constexpr std::size_t kMaxScheme = 32;

} // namespace

std::optional<std::string> refused_scheme(std::string_view url, LocalOrigin form) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0 || !is_alpha(url[0]))
        return "(no valid scheme)";
    std::string scheme;
    for (const char c : url.substr(0, colon)) {
        if (!is_scheme_char(c)) return "(no valid scheme)";
        scheme += lower(c);
    }
    // javascript: is run by the engine inside the document, not navigated to.
    static constexpr std::array<std::string_view, 6> kShown = {"https", "http",       "about",
                                                               "data",  "javascript", "blob"};
    for (const auto shown : kShown)
        if (scheme == shown) return std::nullopt;
    if (form == LocalOrigin::custom_scheme && scheme == kLocalScheme) return std::nullopt;
    if (scheme.size() > kMaxScheme) scheme = scheme.substr(0, kMaxScheme) + "…";
    return scheme;
}

std::string refused_scheme_line(std::string_view scheme) {
    return "navigation: refused an address of scheme " + std::string(scheme) +
           ", which the web view cannot show";
}

bool unshown_answer_is_download(const WindowAddresses& addresses, std::string_view url) {
    const auto home = parse_absolute_url(addresses.home);
    const auto answer = parse_absolute_url(url);
    if (!home || !answer) return url != addresses.home;
    // Query and fragment do not make another page of it.
    return answer->scheme != home->scheme || answer->host != home->host ||
           answer->port != home->port || answer->path != home->path;
}

} // namespace shell::core
