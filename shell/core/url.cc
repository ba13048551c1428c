#include "shell/url.h"

#include <algorithm>
#include <charconv>

namespace shell {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string to_lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

// Schemes whose addresses always carry an authority and a host.
bool is_special(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
           scheme == "ftp";
}

// Bytes from 0x80 up pass here; in a host they are refused later by is_valid_host_name.
bool has_forbidden_char(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](unsigned char c) {
        return c <= 0x20 || c == 0x7f || c == '\\' || c == '"' || c == '<' || c == '>' ||
               c == '`' || c == '{' || c == '}' || c == '|' || c == '^';
    });
}

Error bad(std::string_view text, std::string_view why) {
    return make_error("url", "invalid URL \"" + std::string(text) + "\": " + std::string(why));
}

} // namespace

bool is_valid_host_name(std::string_view text) {
    if (text.empty() || text.size() > 253) return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        const std::string_view label = text.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (label.empty() || label.size() > 63) return false;
        if (label.front() == '-' || label.back() == '-') return false;
        for (char c : label) {
            if (!is_alpha(c) && !is_digit(c) && c != '-') return false;
        }
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

Result<Url> parse_absolute_url(std::string_view text) {
    if (text.empty()) return bad(text, "empty");
    if (has_forbidden_char(text))
        return bad(text, "contains a space, control or reserved character");

    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !is_alpha(text[0]))
        return bad(text, "relative URL without a scheme");
    for (char c : text.substr(0, colon)) {
        if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.')
            return bad(text, "malformed scheme");
    }

    Url url;
    url.scheme = to_lower(text.substr(0, colon));
    std::string_view rest = text.substr(colon + 1);

    // Fragment and query are cut off first so that they cannot be mistaken for the authority.
    if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
        url.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    // Searches only what is left before the '#': in x:a#b?c the fragment is "b?c" and there is no
    // query.
    if (const auto q = rest.find('?'); q != std::string_view::npos) {
        url.query = std::string(rest.substr(q + 1));
        rest = rest.substr(0, q);
    }

    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        std::string_view authority = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
        // Only the authority is searched, so an '@' in a path is accepted, as in mailto:a@b, which
        // has no authority at all.
        if (authority.find('@') != std::string_view::npos)
            return bad(text, "user information is not supported");
        std::string_view host = authority;
        if (const auto pc = authority.rfind(':'); pc != std::string_view::npos) {
            host = authority.substr(0, pc);
            const std::string_view port = authority.substr(pc + 1);
            // A colon with nothing after it leaves url.port as it was.
            if (!port.empty()) {
                unsigned value = 0;
                const auto [end, ec] =
                    std::from_chars(port.data(), port.data() + port.size(), value);
                // from_chars stops at the first non-digit, so the end check is what refuses "80x".
                // 65536 still fits value and is caught by the range check; a number too large for
                // unsigned fails through ec.
                if (ec != std::errc() || end != port.data() + port.size() || value > 65535)
                    return bad(text, "invalid port");
                url.port = static_cast<std::uint16_t>(value);
            }
        }
        if (host.empty() && is_special(url.scheme)) return bad(text, "missing host");
        if (!host.empty() && !is_valid_host_name(host) && host != "localhost")
            return bad(text, "invalid host");
        url.host = to_lower(host);
        // With an authority the path is at least "/"; without one, in the branch below, it may
        // stay empty.
        url.path = rest.empty() ? "/" : std::string(rest);
    } else {
        if (is_special(url.scheme)) return bad(text, "missing host");
        url.path = std::string(rest);
    }
    return url;
}

} // namespace shell
