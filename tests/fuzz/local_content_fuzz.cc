// A request path at the local content origin, as any page may ask for it, served from the
// application's real compiled-in content and policy.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "check.h"
#include "config/config.h"
#include "core/brotli.h"
#include "core/csp.h"
#include "core/local_content.h"

namespace {

using shell::core::serve_local;

// The compiled-in context with its files already decoded, giving the checks a separate copy of
// each body to compare a served response with.
struct Fixture {
    shell::Context context;
    std::map<std::string, std::vector<std::uint8_t>> decoded; // key -> the file's bytes
};

const Fixture& fixture() {
    // The static is built on the first input and shared read-only by later ones, so assembling and
    // decoding happen once per process; a failed check in here aborts the run.
    static const Fixture f = [] {
        auto context = zv::config::assemble(zv::config::compiled_inputs());
        ZV_FUZZ_CHECK(context.has_value(), "the compiled-in context assembles");
        Fixture out{std::move(*context), {}};
        for (const auto& asset : out.context.assets.entries) {
            auto bytes = shell::core::brotli_decode(asset.brotli);
            ZV_FUZZ_CHECK(bytes.has_value(), "every stored value decodes");
            // emplace keeps the first entry when two assets share a path.
            out.decoded.emplace(std::string(asset.path), std::move(*bytes));
        }
        return out;
    }();
    return f;
}

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Suffixes are matched case-sensitively, and an unknown one gives an empty string, which the
// caller treats as a failure.
std::string expected_type(std::string_view key) {
    if (ends_with(key, ".html")) return "text/html";
    if (ends_with(key, ".png")) return "image/png";
    if (ends_with(key, ".svg")) return "image/svg+xml";
    if (ends_with(key, ".ico")) return "image/vnd.microsoft.icon";
    return "";
}

// The value of one directive in a serialised header, or nullopt.
std::optional<std::string> directive(std::string_view header, std::string_view name) {
    // Walks the entries between "; " separators. In "default-src 'self'; img-src data:" the first
    // entry ends at 18, so the next search starts at 20 and finds img-src, giving "data:".
    std::size_t pos = 0;
    while (pos <= header.size()) {
        std::size_t end = header.find("; ", pos);
        if (end == std::string_view::npos) end = header.size();
        const std::string_view entry = header.substr(pos, end - pos);
        // The space after the name must match too, so script-src does not pick up script-src-elem.
        // A directive without a value counts as absent.
        if (entry.size() > name.size() && entry.substr(0, name.size()) == name &&
            entry[name.size()] == ' ')
            return std::string(entry.substr(name.size() + 1));
        // After the last entry end is header.size(), so pos goes past it and the loop stops.
        pos = end + 2;
    }
    return std::nullopt;
}

// The key, searched for the faults a component can have. Testing it once per rule with
// multi-character searches, or byte by byte, cost more than the code under test: every byte
// they compare goes through the sanitizer's and the fuzzer's interceptors, while a
// single-character search is one call.
void check_key(std::string_view key) {
    constexpr auto npos = std::string_view::npos;
    ZV_FUZZ_CHECK(!key.empty() && key.front() == '/', "a key starts with /");
    ZV_FUZZ_CHECK(key.find('?') == npos && key.find('#') == npos,
                  "query and fragment never reach the key");
    if (key.size() == 1) return;
    ZV_FUZZ_CHECK(key.back() != '/', "a key has no empty component");
    for (std::size_t at = key.find('/'); at != npos; at = key.find('/', at + 1)) {
        const char next = key[at + 1];
        ZV_FUZZ_CHECK(next != '/', "a key has no empty component");
        if (next != '.') continue;
        const std::string_view part = key.substr(at + 1, key.find('/', at + 1) - at - 1);
        ZV_FUZZ_CHECK(part != "." && part != "..", "no dot components survive");
    }
}

// The key the origin must answer with, by its rule: the normalised key, else it with ".html" or
// "/index.html", else the splash page, which a path too long to look up also gets. Worked out
// from the key the harness has already normalised, so no input is normalised a third time.
std::string served_key(const Fixture& f, std::string_view path, const std::string& key) {
    if (std::min({path.find('?'), path.find('#'), path.size()}) > shell::core::kMaxPathBytes)
        return "/index.html";
    for (const std::string& candidate :
         {key, key + ".html", key == "/" ? key + "index.html" : key + "/index.html"})
        if (f.decoded.contains(candidate)) return candidate;
    return "/index.html";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Fixture& f = fixture();
    const std::string_view path = zv::fuzz::as_text(data, size);

    const std::string normalised = shell::core::normalise_path(path);
    check_key(normalised);
    const std::string key = served_key(f, path, normalised);
    const auto file = f.decoded.find(key);
    ZV_FUZZ_CHECK(file != f.decoded.end(), "every path resolves to a key the table holds");

    auto response = serve_local(f.context, path);
    ZV_FUZZ_CHECK(response.has_value(), "the real content always serves");
    const std::string type = expected_type(key);
    ZV_FUZZ_CHECK(!type.empty() && response->content_type == type,
                  "one of the four content types, matching the key");

    if (type != "text/html") {
        ZV_FUZZ_CHECK(!response->content_security_policy, "a non-HTML key gives no policy header");
        ZV_FUZZ_CHECK(response->body == file->second, "a non-HTML file is served byte for byte");
        return 0;
    }

    ZV_FUZZ_CHECK(response->content_security_policy.has_value(), "an HTML page carries the policy");
    const std::string& header = *response->content_security_policy;
    const std::string_view body(reinterpret_cast<const char*>(response->body.data()),
                                response->body.size());
    ZV_FUZZ_CHECK(body.find(shell::core::kStyleNoncePlaceholder) == std::string_view::npos &&
                      body.find(shell::core::kScriptNoncePlaceholder) == std::string_view::npos,
                  "no placeholder is left in the page");
    for (std::string_view name :
         {"connect-src", "script-src", "default-src", "font-src", "img-src", "style-src"})
        ZV_FUZZ_CHECK(directive(header, name).has_value(), "every configured directive is sent");
    ZV_FUZZ_CHECK(directive(header, "script-src") == "'self' https: 'unsafe-eval'",
                  "the splash page has no script, so script-src is unchanged");

    // Every nonce written into the page is named in style-src, and style-src names no other.
    const std::string style = directive(header, "style-src").value_or("");
    const std::string base = "'self' https: 'unsafe-inline'";
    ZV_FUZZ_CHECK(style.substr(0, base.size()) == base, "style-src keeps its configured sources");
    std::string expected = base;
    const std::string_view marker = "nonce=\"";
    for (std::size_t at = body.find(marker); at != std::string_view::npos;
         at = body.find(marker, at + 1)) {
        const std::size_t from = at + marker.size();
        const std::size_t to = body.find('"', from);
        ZV_FUZZ_CHECK(to != std::string_view::npos, "the nonce attribute is closed");
        const std::string_view digits = body.substr(from, to - from);
        ZV_FUZZ_CHECK(!digits.empty() && digits.size() <= 20 &&
                          std::all_of(digits.begin(), digits.end(),
                                      [](char c) { return c >= '0' && c <= '9'; }),
                      "a nonce is one to twenty decimal digits");
        expected += " 'nonce-" + std::string(digits) + "'";
    }
    ZV_FUZZ_CHECK(expected != base, "the splash page gets a style nonce");
    ZV_FUZZ_CHECK(style == expected, "style-src names exactly the page's nonces, in order");
    return 0;
}
