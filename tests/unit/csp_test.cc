/*
 * Tests how a content security policy is written as a header, how sources are added to it, and how
 * a page is prepared with nonces and hashes. prepare_page ties these together: it fills each
 * placeholder in the page with a number from a NonceSource and returns the new text along with a
 * policy that lists the same numbers. Most page tests pass a fixed sequence of numbers so that
 * text and header can be compared exactly; others use the real generator or one that fails.
 */
#include <cstdint>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

#include "config/config.h"
#include "core/csp.h"
#include "core/random.h"

namespace {

using shell::CspHash;
using shell::CspModification;
using shell::CspSource;
using shell::DirectiveMap;
using shell::Result;
using shell::core::add_source;
using shell::core::may_modify;
using shell::core::NonceSource;
using shell::core::prepare_page;
using shell::core::serialise_csp;

using Sources = std::vector<std::string>;

// Hands out the given numbers in turn, so tests can see which nonce went where.
NonceSource sequence(std::vector<std::uint64_t> values) {
    // The counter lives in the mutable lambda and wraps round, so sequence({42}) yields 42 on each
    // call. The list must not be empty, because the index is taken modulo its size.
    return [values, next = std::size_t{0}]() mutable -> Result<std::uint64_t> {
        return values.at(next++ % values.size());
    };
}

struct SerialiseCase {
    // Used as the test name suffix, so it has to be unique and made of letters and digits only.
    const char* name;
    // A directive's value is either one string, written as it stands, or a list whose entries are
    // joined with spaces.
    DirectiveMap in;
    std::string header;
};

const SerialiseCase kSerialiseCases[] = {
    {"Empty", {}, ""},
    {"OneInline", {{"img-src", {"'self' data:"}}}, "img-src 'self' data:"},
    {"ListJoinedWithSpaces",
     {{"font-src", {Sources{"'self'", "https:"}}}},
     "font-src 'self' https:"},
    {"SingleEntryList", {{"font-src", {Sources{"'self'"}}}}, "font-src 'self'"},
    {"MixedForms",
     {{"a-src", {"x y"}}, {"b-src", {Sources{"p", "q"}}}, {"c-src", {"z"}}},
     "a-src x y; b-src p q; c-src z"},
};

class CspSerialise : public ::testing::TestWithParam<SerialiseCase> {};

TEST_P(CspSerialise, WritesNameSourcesJoinedBySemicolons) {
    EXPECT_EQ(serialise_csp(GetParam().in), GetParam().header);
}

INSTANTIATE_TEST_SUITE_P(Csp, CspSerialise, ::testing::ValuesIn(kSerialiseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CspSerialise, ConfiguredPolicyHoldsTheSixDirectives) {
    const std::string header = serialise_csp(zv::config::content_security_policy());
    std::vector<std::string> entries;
    // Splits at each "; ". For "a x; b y" the first end is 3, giving "a x", and pos moves to 5;
    // the next search finds nothing, and substr clips its huge count to the end of the text,
    // giving "b y".
    for (std::size_t pos = 0;;) {
        std::size_t end = header.find("; ", pos);
        entries.push_back(header.substr(pos, end - pos));
        if (end == std::string::npos) break;
        pos = end + 2;
    }
    // The order of directives is left open, but the set is exact: a missing, additional or altered
    // directive fails.
    EXPECT_THAT(entries, ::testing::UnorderedElementsAre(
                             "connect-src https: wss: ipc: http://ipc.localhost",
                             "script-src 'self' https: 'unsafe-eval'",
                             "default-src 'self' https: asset: customprotocol:",
                             "font-src 'self' https:", "img-src 'self' https: asset: data: blob:",
                             "style-src 'self' https: 'unsafe-inline'"));
}

TEST(CspModificationSwitch, DecidesPerDirective) {
    // The switch says what is locked, not what is allowed: false leaves all directives open to
    // change and true closes them.
    EXPECT_TRUE(may_modify(CspModification{false}, "script-src"));
    EXPECT_FALSE(may_modify(CspModification{true}, "script-src"));
    EXPECT_FALSE(may_modify(CspModification{true}, "style-src"));
    // In list form only the named directives are locked.
    const CspModification list = Sources{"style-src"};
    EXPECT_TRUE(may_modify(list, "script-src"));
    EXPECT_FALSE(may_modify(list, "style-src"));
    // An empty list locks nothing and so acts like false.
    EXPECT_TRUE(may_modify(CspModification{Sources{}}, "style-src"));
}

TEST(CspAddSource, AppendsOnlyMissingSources) {
    // Covers the forms a directive can start in: one string, a list and an empty string. font-src
    // is left out on purpose, to be created by the last add below.
    DirectiveMap policy{{"style-src", {"'self' 'nonce-12'"}},
                        {"script-src", {Sources{"'self'"}}},
                        {"img-src", {""}}};
    add_source(policy, "style-src", "'nonce-1'");  // a prefix of a held source is still new
    add_source(policy, "style-src", "'nonce-12'"); // held already
    add_source(policy, "style-src", "'self'");
    add_source(policy, "script-src", "'nonce-5'");
    add_source(policy, "script-src", "'nonce-5'");
    // The first source added to an empty string must not leave a leading space; the expected text
    // is "img-src data:".
    add_source(policy, "img-src", "data:");
    add_source(policy, "font-src", "'nonce-9'");
    // Directives come out sorted by name, not in the order in which they were entered or added.
    EXPECT_EQ(serialise_csp(policy),
              "font-src 'nonce-9'; img-src data:; "
              "script-src 'self' 'nonce-5'; style-src 'self' 'nonce-12' 'nonce-1'");
}

const DirectiveMap kPolicy{{"script-src", {"'self' https: 'unsafe-eval'"}},
                           {"style-src", {"'self' https: 'unsafe-inline'"}},
                           {"img-src", {"'self'"}}};

// The script placeholder takes 7 and the two style placeholders take the next two numbers in turn.
// Those are the largest and the smallest 64-bit values, so a signed or shortened conversion to
// text would show.
TEST(CspPreparePage, EachPlaceholderGetsItsOwnNonceInOrder) {
    auto prepared = prepare_page(
        kPolicy, false, {},
        "<script nonce=\"__SHELL_SCRIPT_NONCE__\"></script>"
        "<style nonce=\"__SHELL_STYLE_NONCE__\"></style><style nonce=\"__SHELL_STYLE_NONCE__\">",
        sequence({7, 18446744073709551615u, 0}));
    ASSERT_TRUE(prepared);
    EXPECT_EQ(prepared->text, "<script nonce=\"7\"></script>"
                              "<style nonce=\"18446744073709551615\"></style><style nonce=\"0\">");
    EXPECT_EQ(serialise_csp(prepared->policy),
              "img-src 'self'; script-src 'self' https: 'unsafe-eval' 'nonce-7'; "
              "style-src 'self' https: 'unsafe-inline' 'nonce-18446744073709551615' 'nonce-0'");
}

TEST(CspPreparePage, RealRandomNoncesDifferAndMatchTheHeaderInOrder) {
    const std::string page = "a__SHELL_STYLE_NONCE__b__SHELL_STYLE_NONCE__c";
    auto prepared = prepare_page(kPolicy, false, {}, page, shell::core::random_u64);
    ASSERT_TRUE(prepared);
    // The match keeps iterators into prepared->text, so that string must stay alive and unchanged
    // while m is read.
    std::smatch m;
    // Twenty digits are enough for any unsigned 64-bit number, and regex_match has to cover the
    // whole text, so a leftover placeholder fails here.
    ASSERT_TRUE(std::regex_match(prepared->text, m, std::regex("a([0-9]{1,20})b([0-9]{1,20})c")));
    EXPECT_NE(m[1].str(), m[2].str());
    EXPECT_EQ(std::get<std::string>(prepared->policy.at("style-src").value),
              "'self' https: 'unsafe-inline' 'nonce-" + m[1].str() + "' 'nonce-" + m[2].str() +
                  "'");
    // Without a script placeholder in the page, script-src stays exactly as it was.
    EXPECT_EQ(prepared->policy.at("script-src").value, kPolicy.at("script-src").value);
}

TEST(CspPreparePage, SameNonceTwiceIsListedOnce) {
    // Both placeholders receive 42, and the second attempt to list it finds the source already
    // there.
    auto prepared = prepare_page(kPolicy, false, {}, "__SHELL_STYLE_NONCE__ __SHELL_STYLE_NONCE__",
                                 sequence({42}));
    ASSERT_TRUE(prepared);
    EXPECT_EQ(prepared->text, "42 42");
    EXPECT_EQ(std::get<std::string>(prepared->policy.at("style-src").value),
              "'self' https: 'unsafe-inline' 'nonce-42'");
}

TEST(CspPreparePage, PageWithoutPlaceholdersKeepsThePolicy) {
    // The closing pair of underscores is missing, so this is plain text and must not be replaced.
    auto prepared = prepare_page(kPolicy, false, {}, "<p>__SHELL_STYLE_NONCE</p>", sequence({1}));
    ASSERT_TRUE(prepared);
    EXPECT_EQ(prepared->text, "<p>__SHELL_STYLE_NONCE</p>");
    EXPECT_EQ(serialise_csp(prepared->policy), serialise_csp(kPolicy));
}

TEST(CspPreparePage, ModificationSwitchLeavesDirectivesAndPlaceholdersAlone) {
    const std::string page = "__SHELL_SCRIPT_NONCE__|__SHELL_STYLE_NONCE__";
    const CspHash hashes[] = {{CspHash::Kind::script, "'sha256-s'"},
                              {CspHash::Kind::style, "'sha256-t'"}};

    // With all directives locked, even the given hashes are left out, and the placeholders stay in
    // the page.
    auto off = prepare_page(kPolicy, true, hashes, page, sequence({1}));
    ASSERT_TRUE(off);
    EXPECT_EQ(off->text, page);
    EXPECT_EQ(serialise_csp(off->policy), serialise_csp(kPolicy));

    // Only style-src is locked, so its placeholder and sources stay, while script-src receives the
    // nonce first and then its hash.
    auto style_alone = prepare_page(kPolicy, Sources{"style-src"}, hashes, page, sequence({3}));
    ASSERT_TRUE(style_alone);
    EXPECT_EQ(style_alone->text, "3|__SHELL_STYLE_NONCE__");
    EXPECT_EQ(std::get<std::string>(style_alone->policy.at("script-src").value),
              "'self' https: 'unsafe-eval' 'nonce-3' 'sha256-s'");
    EXPECT_EQ(style_alone->policy.at("style-src").value, kPolicy.at("style-src").value);
}

TEST(CspPreparePage, HashesGoToTheirDirectiveEvenWithoutNonces) {
    const CspHash hashes[] = {{CspHash::Kind::style, "'sha256-t'"},
                              {CspHash::Kind::script, "'sha256-s'"}};
    // Neither script-src nor style-src exists here, so adding a hash has to create the directive,
    // which then holds that hash alone.
    const DirectiveMap bare{{"img-src", {"'self'"}}};
    auto prepared = prepare_page(bare, false, hashes, "<p></p>", sequence({1}));
    ASSERT_TRUE(prepared);
    EXPECT_EQ(serialise_csp(prepared->policy),
              "img-src 'self'; script-src 'sha256-s'; style-src 'sha256-t'");
}

TEST(CspPreparePage, RandomFailureIsAnError) {
    NonceSource broken = []() -> Result<std::uint64_t> {
        return shell::make_error("random", "no entropy");
    };
    // The page needs a placeholder, as that is what makes prepare_page ask for a number; the
    // source's error code must come through unchanged.
    auto prepared = prepare_page(kPolicy, false, {}, "__SHELL_STYLE_NONCE__", broken);
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error().code, "random");
}

TEST(CspPreparePage, ConfiguredMapNeverChanges) {
    const DirectiveMap configured = zv::config::content_security_policy();
    const DirectiveMap before = configured;
    // Nonces belong to one page only. If they were written into the configured map, it would grow
    // with each round and the comparison after the loop would fail.
    for (int i = 0; i < 200; ++i) {
        auto prepared =
            prepare_page(configured, false, {}, "__SHELL_SCRIPT_NONCE__ __SHELL_STYLE_NONCE__",
                         shell::core::random_u64);
        ASSERT_TRUE(prepared);
    }
    EXPECT_EQ(serialise_csp(configured), serialise_csp(before));
}

TEST(Random, DrawsDifferentNumbers) {
    // Two equal 64-bit draws from a working generator happen once in 2^64 runs.
    auto a = shell::core::random_u64();
    auto b = shell::core::random_u64();
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_NE(*a, *b);
}

} // namespace
