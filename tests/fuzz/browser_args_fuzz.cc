// The browser argument string built from a window's additionalBrowserArgs and proxyUrl values.
// Input: one flag byte (bit 0: additionalBrowserArgs present, bit 1: proxyUrl present), then
// the additionalBrowserArgs text, a zero byte, and the proxyUrl text.
#include <algorithm>
#include <string>

#include "check.h"
#include "core/browser_args.h"
#include "shell/url.h"

namespace {

// What a command-line splitter could read as more than one argument or as quoting.
bool is_plain(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u > 0x20 && u < 0x7f && c != '"' && c != '\'' && c != '\\' && c != '^' && c != '&' &&
           c != '|';
}

std::size_t count_words(std::string_view text) {
    std::size_t words = 0;
    bool in_word = false;
    for (char c : text) {
        const bool space =
            c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
        if (!space && !in_word) ++words;
        in_word = !space;
    }
    return words;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t flags = data[0];
    const std::string_view rest = zv::fuzz::as_text(data + 1, size - 1);
    const std::size_t zero = rest.find('\0');
    const std::string_view first = rest.substr(0, zero);
    const std::string_view second =
        zero == std::string_view::npos ? std::string_view() : rest.substr(zero + 1);

    shell::WindowConfig window;
    if (flags & 1) window.additional_browser_args = std::string(first);
    if (flags & 2) window.proxy_url = std::string(second);

    auto args = shell::core::browser_arguments(window);
    const std::string_view defaults = shell::core::kDefaultBrowserArgs;

    if (window.additional_browser_args) {
        ZV_FUZZ_CHECK(args && *args == *window.additional_browser_args,
                      "additionalBrowserArgs is used unchanged");
        return 0;
    }
    if (!window.proxy_url) {
        ZV_FUZZ_CHECK(args && *args == defaults, "no proxy, the default string");
        return 0;
    }
    if (!args) {
        ZV_FUZZ_CHECK(!args.error().message.empty(), "a refused proxy says why");
        return 0;
    }

    // The proxy branch adds exactly one argument, "--proxy-server=<http|socks5>://host:port",
    // whose characters no command-line splitter reads as a separator or quote.
    ZV_FUZZ_CHECK(args->substr(0, defaults.size()) == defaults, "the default string comes first");
    ZV_FUZZ_CHECK(count_words(*args) == count_words(defaults) + 1, "the proxy adds one argument");
    const std::string_view extra = std::string_view(*args).substr(defaults.size());
    const std::string_view prefix = " --proxy-server=";
    ZV_FUZZ_CHECK(extra.substr(0, prefix.size()) == prefix,
                  "the added argument is the proxy switch");
    const std::string_view value = extra.substr(prefix.size());
    ZV_FUZZ_CHECK(std::all_of(value.begin(), value.end(), is_plain),
                  "the proxy value has no separator or quote");

    const std::size_t sep = value.find("://");
    ZV_FUZZ_CHECK(sep != std::string_view::npos, "the proxy value has a scheme");
    const std::string_view kind = value.substr(0, sep);
    ZV_FUZZ_CHECK(kind == "http" || kind == "socks5", "the proxy scheme is http or socks5");
    const std::string_view host_port = value.substr(sep + 3);
    const std::size_t colon = host_port.rfind(':');
    ZV_FUZZ_CHECK(colon != std::string_view::npos, "the proxy value has a port");
    const std::string_view host = host_port.substr(0, colon), port = host_port.substr(colon + 1);
    ZV_FUZZ_CHECK(shell::is_valid_host_name(host), "the proxy host is a plain host name");
    ZV_FUZZ_CHECK(
        !port.empty() && port.size() <= 5 && port.front() != '0' &&
            std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
            std::stoul(std::string(port)) <= 65535,
        "the port is a decimal number from 1 to 65535");

    // And it is the configured proxy's host, not something else the text contained.
    auto url = shell::parse_absolute_url(*window.proxy_url);
    ZV_FUZZ_CHECK(url && url->host == host, "the host is the configured proxy's host");
    return 0;
}
