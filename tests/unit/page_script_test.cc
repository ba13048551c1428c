/*
 * Checks the script built for pages: the template with its two URL placeholders, the finished
 * script, and the filling step on small made-up templates. The first two tests use the real
 * template and configuration values, while the table of cases pins down the order and limits of
 * the replacement.
 */
#include <gtest/gtest.h>
#include <string>

#include "config/service.h"
#include "page_script/page_script.h"

namespace {

// Counts without overlap by jumping past each hit. The needle must not be empty, or the position
// would stop moving forward.
std::size_t count(std::string_view text, std::string_view needle) {
    std::size_t n = 0;
    for (auto pos = text.find(needle); pos != std::string_view::npos;
         pos = text.find(needle, pos + needle.size()))
        ++n;
    return n;
}

TEST(PageScriptTemplate, HasItsShapeAndPlaceholders) {
    const std::string_view t = zv::page_script_template();
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t.front(), '\n');
    EXPECT_TRUE(t.ends_with("})();\n"));
    // Together with the unquoted counts below, this shows that each placeholder occurs once and
    // that the one occurrence stands in quotes.
    EXPECT_EQ(count(t, "'__HOME_URL__'"), 1u);
    EXPECT_EQ(count(t, "'__BLOCKED_URL__'"), 1u);
    EXPECT_EQ(count(t, "__HOME_URL__"), 1u);
    EXPECT_EQ(count(t, "__BLOCKED_URL__"), 1u);
    // The service host went into the prefix list when the program was built.
    EXPECT_EQ(count(t, "@SERVICE_HOST@"), 0u);
    EXPECT_NE(t.find("['https://" + std::string(zv::config::kServiceHost) + "/']"),
              std::string_view::npos);
}

TEST(PageScript, FillsBothUrlsInsideTheirQuotes) {
    const std::string s = zv::build_page_script();
    EXPECT_EQ(s.find("__HOME_URL__"), std::string::npos);
    EXPECT_EQ(s.find("__BLOCKED_URL__"), std::string::npos);
    EXPECT_NE(s.find("const HOME_URL = '" + std::string(zv::config::kHomeUrl) + "';"),
              std::string::npos);
    EXPECT_NE(s.find("const BLOCKED = '" + std::string(zv::config::kBlockedUrl) + "';"),
              std::string::npos);
    EXPECT_EQ(s.front(), '\n');
    EXPECT_TRUE(s.ends_with("})();\n"));
    EXPECT_EQ(zv::build_page_script(), s); // built afresh, same every time
}

struct FillCase {
    const char* name;
    const char* tmpl;
    const char* home;
    const char* blocked;
    const char* expected;
};

// Runs the single test below once for each row of kFillCases.
class PageScriptFill : public testing::TestWithParam<FillCase> {};

TEST_P(PageScriptFill, ReplacesHomeFirstThenBlocked) {
    const auto& c = GetParam();
    EXPECT_EQ(zv::fill_page_script(c.tmpl, c.home, c.blocked), c.expected);
}

const FillCase kFillCases[] = {
    {"both", "a'__HOME_URL__'b'__BLOCKED_URL__'c", "H", "B", "a'H'b'B'c"},
    {"every_occurrence", "__HOME_URL____HOME_URL__", "H", "B", "HH"},
    {"no_overlap", "__HOME_URL__HOME_URL__", "x", "B", "xHOME_URL__"},
    // The home URL is filled first, so a placeholder inside it is rewritten by the second step.
    {"order", "__HOME_URL__", "h__BLOCKED_URL__", "B", "hB"},
    // But the blocked URL is never rescanned for the home placeholder.
    {"blocked_not_rescanned", "__BLOCKED_URL__", "H", "__HOME_URL__", "__HOME_URL__"},
    {"none", "plain", "H", "B", "plain"},
    {"empty", "", "H", "B", ""},
};

// Uses the case names as test names, so they have to be unique and without spaces, hence the
// underscores.
INSTANTIATE_TEST_SUITE_P(PageScript, PageScriptFill, testing::ValuesIn(kFillCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
