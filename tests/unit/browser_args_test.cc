/*
 * Checks, row by row, how browser_arguments turns a window's two optional settings into one
 * argument string or an error. Each table row becomes its own test: its values are copied into a
 * fresh WindowConfig and the result is compared with the whole expected string. Rows that must be
 * refused are checked through the error text instead.
 */
#include <gtest/gtest.h>
#include <string>

#include "core/browser_args.h"

namespace {

// Has to stay above kCases: both are built at start-up in order of definition, and the table's
// expected strings are made by appending to this one.
const std::string kDefault = "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection"
                             " --autoplay-policy=no-user-gesture-required";

struct ArgsCase {
    const char* name;
    // Unset and empty differ: unset gives the default switches, while an empty string replaces
    // them and gives an empty result.
    std::optional<std::string> additional;
    std::optional<std::string> proxy;
    bool ok;
    std::string expected; // the whole string when ok
};

class BrowserArgs : public testing::TestWithParam<ArgsCase> {};

TEST_P(BrowserArgs, BuildsTheArgumentString) {
    const auto& c = GetParam();
    shell::WindowConfig window;
    window.additional_browser_args = c.additional;
    window.proxy_url = c.proxy;
    const auto r = shell::core::browser_arguments(window);
    ASSERT_EQ(r.has_value(), c.ok) << c.name;
    if (c.ok) {
        EXPECT_EQ(*r, c.expected) << c.name;
    } else {
        // The message must quote the refused proxy, so a row with ok false has to set one;
        // dereferencing an empty optional is undefined.
        EXPECT_NE(r.error().message.find(*c.proxy), std::string::npos) << r.error().message;
    }
}

const ArgsCase kCases[] = {
    {"main window: no proxy, no extra args", {}, {}, true, kDefault},
    {"extra args replace everything, proxy ignored", "--foo --bar=1", "http://p.test:8080", true,
     "--foo --bar=1"},
    {"empty extra args are still used as they are", "", {}, true, ""},
    {"http proxy",
     {},
     "http://proxy.lan:3128",
     true,
     kDefault + " --proxy-server=http://proxy.lan:3128"},
    {"https proxy maps to http",
     {},
     "https://proxy.lan:8443/",
     true,
     kDefault + " --proxy-server=http://proxy.lan:8443"},
    {"http proxy without port gets 80",
     {},
     "http://proxy.lan",
     true,
     kDefault + " --proxy-server=http://proxy.lan:80"},
    {"socks5 proxy",
     {},
     "socks5://10.0.0.2:1080",
     true,
     kDefault + " --proxy-server=socks5://10.0.0.2:1080"},
    {"host is lower-cased, path dropped",
     {},
     "HTTP://Proxy.LAN:1/x?y",
     true,
     kDefault + " --proxy-server=http://proxy.lan:1"},
    // Values that would add arguments or are not proxies: refused, never passed on.
    {"space injects an argument", {}, "http://p.test:80 --remote-debugging-port=9222", false, ""},
    {"quote breaks out", {}, "http://p.test\":80", false, ""},
    {"tab", {}, "http://p.test\t:80", false, ""},
    {"socks5 without port", {}, "socks5://p.test", false, ""},
    {"socks5 without host", {}, "socks5:p.test", false, ""},
    {"unknown scheme", {}, "ftp://p.test:21", false, ""},
    {"user information", {}, "http://u:pw@p.test:80", false, ""},
    {"port zero", {}, "http://p.test:0", false, ""},
    {"not a URL", {}, "p.test:80", false, ""},
};

INSTANTIATE_TEST_SUITE_P(Table, BrowserArgs, testing::ValuesIn(kCases));

} // namespace
