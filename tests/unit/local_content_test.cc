/*
 * Tests how the application's built-in files are found, decompressed and served. A requested path
 * is normalised and resolved to a key in the asset table, with the splash page as the fallback;
 * the stored brotli bytes are decoded under a size bound and checked against a recorded size. HTML
 * then gets a fresh nonce for each style placeholder, written into both the page and its content
 * security policy. The tests take these steps one by one and then together, against the
 * application's own context or small tables made by context_with(), and compare the results with
 * the source files in dist.
 */
#include <cstdint>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "config/config.h"
#include "core/brotli.h"
#include "core/csp.h"
#include "core/local_content.h"

namespace {

using shell::Asset;
using shell::AssetTable;
using shell::Context;
using shell::core::brotli_decode;
using shell::core::normalise_path;
using shell::core::resolve_key;
using shell::core::serve_local;

using Bytes = std::vector<std::uint8_t>;

// "Zorvenda", compressed with brotli -q 11.
const std::uint8_t kWord[] = {0x8f, 0x03, 0x80, 0x5a, 0x6f, 0x72,
                              0x76, 0x65, 0x6e, 0x64, 0x61, 0x03};
// Two style elements each with the style nonce placeholder, compressed.
const std::uint8_t kTwoStyles[] = {
    0x1f, 0x5b, 0x00, 0xe8, 0x15, 0xa1, 0xd2, 0xa1, 0xdc, 0x96, 0xfa, 0x4a, 0x16, 0x8b, 0x3c,
    0x18, 0x9e, 0x19, 0x66, 0x31, 0x1d, 0x4a, 0x17, 0x36, 0xe0, 0xc0, 0x02, 0xf4, 0xf4, 0x95,
    0x07, 0xe0, 0x2b, 0x61, 0x2c, 0x67, 0x84, 0x96, 0xda, 0x1e, 0xc8, 0x8f, 0xc3, 0xdc, 0x50,
    0x53, 0x36, 0xb5, 0x8f, 0x45, 0xae, 0x1c, 0x82, 0xe8, 0x37, 0x4e, 0x9b, 0x79};
// 100,000,000 zero bytes in 80 compressed bytes.
const std::uint8_t kBomb[] = {
    0xcf, 0xff, 0xff, 0x7f, 0xf8, 0x27, 0x00, 0xe2, 0xb1, 0x40, 0x20, 0xf7, 0xfe, 0x9f, 0xff, 0xff,
    0xff, 0xf0, 0x4f, 0x00, 0xc4, 0x61, 0x01, 0x80, 0xee, 0xfd, 0x3f, 0xff, 0xff, 0xff, 0xe1, 0x9f,
    0x00, 0x88, 0xc3, 0x22, 0x00, 0xdd, 0xfb, 0x7f, 0xfe, 0xff, 0xff, 0xc3, 0x3f, 0x01, 0x10, 0x87,
    0x05, 0x00, 0xba, 0xf7, 0xff, 0xfc, 0xff, 0xff, 0x87, 0x7f, 0x02, 0x20, 0x0e, 0x0b, 0x00, 0x74,
    0xef, 0xff, 0xf3, 0x1f, 0xbc, 0x1e, 0xff, 0x04, 0x40, 0x1c, 0x16, 0x00, 0xe8, 0x62, 0xd7, 0x03};
const std::uint8_t kGarbage[] = {0xff, 0xff, 0xff, 0xff, 0x00, 0x13, 0x37, 0x42};

std::string as_text(const Bytes& b) { return std::string(b.begin(), b.end()); }

Bytes read_source_file(const std::string& relative) {
    // Binary mode keeps the bytes exact for the comparison. A file that cannot be opened is
    // reported as a failure and read as empty, and the test goes on.
    std::ifstream in(std::string(ZV_SOURCE_DIR) + "/" + relative, std::ios::binary);
    EXPECT_TRUE(in) << relative;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Assembled once from the compiled inputs and handed out as const, so tests share it without being
// able to alter it for one another.
const Context& app_context() {
    static const Context context = [] {
        auto assembled = zv::config::assemble(zv::config::compiled_inputs());
        if (!assembled) ADD_FAILURE() << assembled.error().message;
        return std::move(*assembled);
    }();
    return context;
}

// A context whose table holds only the given entries, with the application's security section.
Context context_with(std::vector<Asset> entries) {
    Context context;
    // Copied, so a test can switch a setting or clear the policy in its own context and leave the
    // shared one as it was.
    context.config.security = app_context().config.security;
    context.assets = AssetTable{std::move(entries)};
    return context;
}

struct LookupCase {
    const char* path;
    const char* key;
};

// Paths against the application's own table (only keys matter here, not the bytes).
const LookupCase kLookupCases[] = {
    {"", "/index.html"},
    {"/", "/index.html"},
    {"index.html", "/index.html"},
    {"/index", "/index.html"},
    {"fondo.png", "/fondo.png"},
    {"/fondo.png", "/fondo.png"},
    {"//assets///fondo-BIBXPHQa.png", "/assets/fondo-BIBXPHQa.png"},
    {"/assets/./fondo-BIBXPHQa.png", "/assets/fondo-BIBXPHQa.png"},
    {"/fondo.png/", "/fondo.png"},
    {"/logo.svg", "/logo.svg"},
    {"/favicon.ico", "/favicon.ico"},
    // Not in the table: the splash page.
    {"/fondo", "/index.html"},
    {"/icono.svg", "/index.html"},
    {"/assets", "/index.html"},
    {"/assets/", "/index.html"},
    {"/FONDO.PNG", "/index.html"},
    {"/fondo%2Epng", "/index.html"},
    // Dots resolve inside the table and never climb above its root.
    {"/assets/../fondo.png", "/fondo.png"},
    {"/../../../fondo.png", "/fondo.png"},
    {"../logo.svg", "/logo.svg"},
    {"/%2e%2e/%2e%2e/etc/passwd", "/index.html"},
    {"/../../../etc/passwd", "/index.html"},
    {"..", "/index.html"},
    {"\\fondo.png", "/index.html"},
    {"/assets\\fondo-BIBXPHQa.png", "/index.html"},
    {"C:\\Windows\\win.ini", "/index.html"},
    // Query and fragment are not part of the key.
    {"/fondo.png?v=2", "/fondo.png"},
    {"/logo.svg#top", "/logo.svg"},
    {"?x", "/index.html"},
    {"/fondo?.png", "/index.html"},
};

class LocalContentLookup : public ::testing::TestWithParam<LookupCase> {};

// Each row runs as a test of its own, so one failing path does not hide the rest.
TEST_P(LocalContentLookup, ResolvesToKey) {
    EXPECT_EQ(resolve_key(app_context().assets, GetParam().path), GetParam().key);
}

INSTANTIATE_TEST_SUITE_P(LocalContent, LocalContentLookup, ::testing::ValuesIn(kLookupCases));

TEST(LocalContentLookup, OddBytesAndHugePathsFallBackToTheSplashPage) {
    const AssetTable& table = app_context().assets;
    // The lengths are given explicitly because a plain literal would end at the NUL, and
    // "/fondo.png" on its own is in the table.
    EXPECT_EQ(resolve_key(table, std::string("/fondo.png\0", 11)), "/index.html");
    EXPECT_EQ(resolve_key(table, std::string("/logo\0.svg", 10)), "/index.html");
    EXPECT_EQ(resolve_key(table, "/logo.svg\xff\xfe"), "/index.html");
    EXPECT_EQ(resolve_key(table, "/\xc3\xa9.png"), "/index.html");
    // These 300,009 characters would reduce to "/fondo.png", as the short climbing paths above do,
    // and so would the run of slashes below. Their size is what sends them to the splash page. A
    // query of the same size does no harm, because it is cut off before the path's size counts.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "../";
    EXPECT_EQ(resolve_key(table, deep + "fondo.png"), "/index.html");
    EXPECT_EQ(resolve_key(table, std::string(1 << 20, '/') + "fondo.png"), "/index.html");
    EXPECT_EQ(resolve_key(table, "/fondo.png?" + std::string(1 << 20, 'q')), "/fondo.png");
}

// No path here is a key as it stands, so the fallbacks decide. For "/menu/x" the lookup finds
// neither "/menu/x.html" nor "/menu/x/index.html" and ends at the root "/index.html"; it does not
// stop at the parent's "/menu/index.html".
TEST(LocalContentLookup, TriesHtmlThenIndexFallbacks) {
    const Context context = context_with({{"/index.html", {}},
                                          {"/carta.html", {}},
                                          {"/carta/index.html", {}},
                                          {"/menu/index.html", {}}});
    const LookupCase cases[] = {
        {"/carta", "/carta.html"}, // ".html" comes before "/index.html"
        {"carta", "/carta.html"},   {"/menu", "/menu/index.html"}, {"/menu/", "/menu/index.html"},
        {"/menu/x", "/index.html"}, {"/", "/index.html"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolve_key(context.assets, c.path), c.key) << c.path;
}

// An empty path becomes the splash page's key at once, while "/" stays as it is and is left to the
// lookup. In the last case the first two ".." remove b and a, and the third finds nothing to
// remove and is ignored.
TEST(LocalContentLookup, NormalisesIntoSlashSeparatedKey) {
    EXPECT_EQ(normalise_path(""), "/index.html");
    EXPECT_EQ(normalise_path("/"), "/");
    EXPECT_EQ(normalise_path("a//b/./c/"), "/a/b/c");
    EXPECT_EQ(normalise_path("/a/b/../../.."), "/");
}

TEST(LocalContentDecode, DecodesWithinTheBound) {
    auto word = brotli_decode(kWord);
    ASSERT_TRUE(word);
    EXPECT_EQ(as_text(*word), "Zorvenda");
    // The bound is inclusive: the word has 8 bytes, so 8 is enough and 7 is not.
    EXPECT_TRUE(brotli_decode(kWord, 8));
    EXPECT_FALSE(brotli_decode(kWord, 7));
}

// A stream must end exactly where its input ends: one byte less or one extra zero byte is refused.
// The bomb is passed without an explicit bound, so the default has to stop it.
TEST(LocalContentDecode, RefusesBadStreams) {
    const std::span<const std::uint8_t> word(kWord);
    Bytes trailing(word.begin(), word.end());
    trailing.push_back(0);
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"empty", {}},
        {"garbage", Bytes(std::begin(kGarbage), std::end(kGarbage))},
        {"truncated", Bytes(word.begin(), word.end() - 1)},
        {"trailing", trailing},
        {"bomb", Bytes(std::begin(kBomb), std::end(kBomb))},
    };
    for (const auto& [name, input] : cases) {
        auto decoded = brotli_decode(input);
        ASSERT_FALSE(decoded) << name;
        EXPECT_EQ(decoded.error().code, "brotli") << name;
    }
}

// The third argument is the size the caller expects, and a difference either way is an error: 7
// and 9 both fail for a word of 8 bytes. The bound still applies when the recorded size is right,
// as the bound of 7 with a recorded 8 shows.
TEST(LocalContentDecode, RecordedSizeMustBeTheDecodedSize) {
    auto exact = brotli_decode(kWord, shell::core::kMaxDecodedBytes, 8);
    ASSERT_TRUE(exact);
    EXPECT_EQ(as_text(*exact), "Zorvenda");
    for (std::size_t recorded : {1, 7, 9, 64 * 1024}) {
        auto decoded = brotli_decode(kWord, shell::core::kMaxDecodedBytes, recorded);
        ASSERT_FALSE(decoded) << recorded;
        EXPECT_EQ(decoded.error().code, "brotli") << recorded;
    }
    // A recorded size is no licence to pass the bound, and a bomb stops at the recorded size.
    EXPECT_FALSE(brotli_decode(kWord, 7, 8));
    EXPECT_FALSE(brotli_decode(kBomb, shell::core::kMaxDecodedBytes, 1000));
}

struct ServedFile {
    const char* path;
    const char* source;
    const char* content_type;
};

// Two of the paths lead to the same picture, so they share a source file. The absent policy
// matters as well: it belongs to HTML responses and not to images.
TEST(LocalContentServe, FilesComeBackAsBuiltWithTypeAndNoPolicy) {
    const ServedFile files[] = {
        {"/fondo.png", "dist/fondo.png", "image/png"},
        {"/assets/fondo-BIBXPHQa.png", "dist/fondo.png", "image/png"},
        {"/logo.svg", "dist/logo.svg", "image/svg+xml"},
        {"/favicon.ico", "dist/favicon.ico", "image/vnd.microsoft.icon"},
    };
    for (const auto& f : files) {
        auto response = serve_local(app_context(), f.path);
        ASSERT_TRUE(response) << f.path;
        EXPECT_EQ(response->body, read_source_file(f.source)) << f.path;
        EXPECT_EQ(response->content_type, f.content_type) << f.path;
        EXPECT_FALSE(response->content_security_policy) << f.path;
    }
}

TEST(LocalContentServe, EveryEntryRecordsItsDecodedSize) {
    for (const Asset& a : app_context().assets.entries) {
        auto grown = brotli_decode(a.brotli);
        ASSERT_TRUE(grown) << a.path;
        EXPECT_EQ(a.size, grown->size()) << a.path;
    }
}

// Compares the addresses of the compressed bytes, not their contents, so two equal copies would
// fail.
TEST(LocalContentServe, PictureIsStoredOnce) {
    const AssetTable& table = app_context().assets;
    auto stored = [&](std::string_view path) {
        for (const Asset& a : table.entries)
            if (a.path == path) return a.brotli.data();
        return static_cast<const std::uint8_t*>(nullptr);
    };
    // Needed before the comparison, since two missing entries would both give null and count as
    // equal.
    ASSERT_NE(stored("/fondo.png"), nullptr);
    EXPECT_EQ(stored("/fondo.png"), stored("/assets/fondo-BIBXPHQa.png"));
    // The splash page, the logo, the icon and the picture under its two paths.
    EXPECT_EQ(table.entries.size(), 5u);
}

TEST(LocalContentServe, SplashPageCarriesItsNonceInPageAndHeader) {
    const std::string source = as_text(read_source_file("dist/index.html"));
    // The last two paths are not in the table, so they show that the fallback page is treated
    // exactly like the page asked for by name.
    for (const char* path : {"", "/", "/index.html", "/fondo", "/icono.svg"}) {
        auto response = serve_local(app_context(), path);
        ASSERT_TRUE(response) << path;
        EXPECT_EQ(response->content_type, "text/html") << path;
        ASSERT_TRUE(response->content_security_policy) << path;
        // Kept in a named string because the match results point into it and are read further
        // down.
        const std::string page = as_text(response->body);
        std::smatch nonce;
        ASSERT_TRUE(std::regex_search(page, nonce, std::regex("<style nonce=\"([0-9]{1,20})\">")))
            << path;
        std::string expected = source;
        // The placeholder is 21 characters long. Putting the page's own nonce into the source file
        // must give the served page byte for byte, which proves that nothing else was changed.
        expected.replace(expected.find("__SHELL_STYLE_NONCE__"), 21, nonce[1].str());
        EXPECT_EQ(page, expected) << path;

        const std::string& header = *response->content_security_policy;
        EXPECT_THAT(header, ::testing::HasSubstr("style-src 'self' https: 'unsafe-inline' 'nonce-" +
                                                 nonce[1].str() + "'"));
        // The semicolon directly after 'unsafe-eval' shows that the style nonce was not added to
        // the script rule too.
        EXPECT_THAT(header, ::testing::HasSubstr("script-src 'self' https: 'unsafe-eval';"));
        EXPECT_EQ(std::count(header.begin(), header.end(), ';'), 5) << header;
    }
}

// A repeated nonce could be predicted from an earlier page, so two loads of the same page must
// differ in body and in header.
TEST(LocalContentServe, TwoLoadsCarryDifferentNonces) {
    auto first = serve_local(app_context(), "/index.html");
    auto second = serve_local(app_context(), "/index.html");
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_NE(first->body, second->body);
    EXPECT_NE(*first->content_security_policy, *second->content_security_policy);
}

// The nonces must go into a copy of the policy. If they were added to the shared context, its
// style rule would grow with each of the hundred responses and the text would no longer match.
TEST(LocalContentServe, ConfiguredPolicyUnchangedAfterManyResponses) {
    const std::string before = shell::core::serialise_csp(*app_context().config.security.csp);
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(serve_local(app_context(), "/"));
    EXPECT_EQ(shell::core::serialise_csp(*app_context().config.security.csp), before);
    EXPECT_EQ(before, shell::core::serialise_csp(zv::config::content_security_policy()));
}

// Each placeholder gets its own value, and the header lists them in page order, after the sources
// already configured.
TEST(LocalContentServe, TwoPlaceholdersGiveTwoNoncesInOrder) {
    const Context context = context_with({{"/index.html", kTwoStyles}});
    auto response = serve_local(context, "/");
    ASSERT_TRUE(response);
    const std::string page = as_text(response->body);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(
        page, m,
        std::regex("<style nonce=\"([0-9]+)\">a</style><style nonce=\"([0-9]+)\">b</style>")));
    EXPECT_NE(m[1].str(), m[2].str());
    EXPECT_THAT(*response->content_security_policy,
                ::testing::HasSubstr("style-src 'self' https: 'unsafe-inline' 'nonce-" +
                                     m[1].str() + "' 'nonce-" + m[2].str() + "'"));
}

// Without a placeholder no nonce is made, so the header equals the configured policy exactly.
TEST(LocalContentServe, PageWithoutPlaceholderStillGetsTheHeader) {
    const Context context = context_with({{"/index.html", kWord}});
    auto response = serve_local(context, "/index.html");
    ASSERT_TRUE(response);
    EXPECT_EQ(as_text(response->body), "Zorvenda");
    EXPECT_EQ(response->content_security_policy,
              shell::core::serialise_csp(zv::config::content_security_policy()));
}

// With modification disabled, the placeholder stays in the page and the policy is sent without a
// nonce. With no policy configured, the page is still served as HTML but carries no header.
TEST(LocalContentServe, SecuritySwitchesAreHonoured) {
    Context disabled = context_with({{"/index.html", kTwoStyles}});
    disabled.config.security.dangerous_disable_asset_csp_modification = true;
    auto untouched = serve_local(disabled, "/");
    ASSERT_TRUE(untouched);
    EXPECT_THAT(as_text(untouched->body), ::testing::HasSubstr("__SHELL_STYLE_NONCE__"));
    EXPECT_EQ(untouched->content_security_policy,
              shell::core::serialise_csp(zv::config::content_security_policy()));

    Context no_policy = context_with({{"/index.html", kTwoStyles}});
    no_policy.config.security.csp.reset();
    auto bare = serve_local(no_policy, "/");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->content_type, "text/html");
    EXPECT_FALSE(bare->content_security_policy);
}

// Decoder errors surface under the code "asset" instead of "brotli". "/nowhere" fails as well,
// because it falls back to the splash page, whose stored bytes are damaged here. "/cut.svg" holds
// the first 6 of the word's 12 bytes.
TEST(LocalContentServe, CorruptStoredValueIsAnErrorNotACrash) {
    const Context context = context_with(
        {{"/index.html", kGarbage}, {"/bomb.png", kBomb}, {"/cut.svg", std::span(kWord).first(6)}});
    for (const char* path : {"/", "/nowhere", "/bomb.png", "/cut.svg"}) {
        auto response = serve_local(context, path);
        ASSERT_FALSE(response) << path;
        EXPECT_EQ(response.error().code, "asset") << path;
    }
}

// The first entry gives no size and is served, so the check applies only where a size was
// recorded. The second records 7 for a word of 8 bytes.
TEST(LocalContentServe, WrongRecordedSizeIsAnError) {
    const Context context = context_with({{"/index.html", kWord}, {"/logo.svg", kWord, 7}});
    EXPECT_TRUE(serve_local(context, "/index.html"));
    auto response = serve_local(context, "/logo.svg");
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().code, "asset");
}

// The fallback is itself a table entry. Without it, a path that matches nothing has nowhere to go
// and gives an error, while other entries still work.
TEST(LocalContentServe, TableWithoutSplashPageGivesAnError) {
    const Context context = context_with({{"/logo.svg", kWord}});
    EXPECT_TRUE(serve_local(context, "/logo.svg"));
    EXPECT_FALSE(serve_local(context, "/"));
}

// Reads the fixed start of a PNG file: the 8-byte signature, then the IHDR chunk with its type at
// offset 12, the width at 16 and the height at 20. The last byte read is at offset 28, which the
// size check covers.
TEST(LocalContentPicture, IsRgbEightBitNotInterlacedAtFullSize) {
    auto response = serve_local(app_context(), "/fondo.png");
    ASSERT_TRUE(response);
    const Bytes& png = response->body;
    ASSERT_GT(png.size(), 29u);
    const Bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    EXPECT_TRUE(std::equal(signature.begin(), signature.end(), png.begin()));
    EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
    // PNG numbers are big-endian. Bytes are widened to unsigned before the shift, because a
    // promoted int could turn negative at 24 bits. The width 1680 is stored as 00 00 06 90, which
    // is 6 * 256 + 144.
    auto be32 = [&](std::size_t at) {
        return std::uint32_t{png[at]} << 24 | std::uint32_t{png[at + 1]} << 16 |
               std::uint32_t{png[at + 2]} << 8 | png[at + 3];
    };
    EXPECT_EQ(be32(16), 1680u);
    EXPECT_EQ(be32(20), 1050u);
    EXPECT_EQ(png[24], 8); // bit depth
    EXPECT_EQ(png[25], 2); // colour type: RGB, no alpha
    EXPECT_EQ(png[28], 0); // no interlace
}

} // namespace
