/*
 * Checks shell::parse_absolute_url and shell::is_valid_host_name against fixed lists of good and
 * bad text. Each UrlCase row runs as a test of its own: an accepted URL has its scheme, host and
 * path compared, and a rejected one must carry an error message. Host names are looped over inside
 * one plain test, with the failing text printed.
 */
#include <gtest/gtest.h>

#include "shell/url.h"

namespace {

struct UrlCase {
    const char* text;
    bool ok;
    // Rows for rejected text leave these three out, as the test returns before reading them.
    const char* scheme = "";
    const char* host = "";
    const char* path = "";
};

class UrlParse : public testing::TestWithParam<UrlCase> {};

TEST_P(UrlParse, AcceptsAbsoluteAndRejectsMalformed) {
    const auto& c = GetParam();
    const auto r = shell::parse_absolute_url(c.text);
    ASSERT_EQ(r.has_value(), c.ok) << c.text;
    if (!c.ok) {
        EXPECT_FALSE(r.error().message.empty());
        // A rejected result holds no value, so the comparisons below must not be reached.
        return;
    }
    EXPECT_EQ(r->scheme, c.scheme);
    EXPECT_EQ(r->host, c.host);
    EXPECT_EQ(r->path, c.path);
}

const UrlCase kUrlCases[] = {
    // valid
    {"https://app.zorvenda.com/zorvendarestaurantapp", true, "https", "app.zorvenda.com",
     "/zorvendarestaurantapp"},
    {"HTTPS://App.Example.TEST", true, "https", "app.example.test", "/"},
    {"http://localhost:8080/a?b#c", true, "http", "localhost", "/a"},
    {"about:blank", true, "about", "", "blank"},
    // invalid
    {"", false},
    {"/zorvendarestaurantapp", false},
    {"app.zorvenda.com/x", false},
    {"https://", false},
    {"https:///path", false},
    {"https://bad host/", false},
    {"https://a..b/", false},
    {"https://-a.b/", false},
    {"https://a.b:99999/", false},
    {"https://a.b:8x/", false},
    {"https://user@a.b/", false},
    {"https://a.b/it's", true, "https", "a.b", "/it's"},
    {"https://a.b/\\x", false},
    {"https://a.b/\nx", false},
    {"1http://a.b/", false},
};

// Tests are named by row index because a URL has characters a gtest name may not hold.
INSTANTIATE_TEST_SUITE_P(Url, UrlParse, testing::ValuesIn(kUrlCases),
                         [](const auto& info) { return std::to_string(info.index); });

TEST(HostName, ValidatesLabels) {
    for (const char* good : {"app.zorvenda.com", "a", "x-1.y", "A.B.C"})
        EXPECT_TRUE(shell::is_valid_host_name(good)) << good;
    for (const char* bad : {"", ".", "a.", ".a", "a..b", "-a", "a-", "a_b", "a b", "a/b", "a:1",
                            "a'b", "a\\b", "a\nb", "https://a"})
        EXPECT_FALSE(shell::is_valid_host_name(bad)) << bad;
    // 63 characters is the longest label accepted.
    EXPECT_FALSE(shell::is_valid_host_name(std::string(64, 'a')));
    EXPECT_TRUE(shell::is_valid_host_name(std::string(63, 'a')));
}

} // namespace
