/*
 * Prepares a page and its content security policy for one response. prepare_page copies both,
 * fills the nonce placeholders in the text, and adds the matching nonce and hash sources to the
 * script and style directives. The caller then turns the resulting policy into header text with
 * serialise_csp. Page and policy have to be sent as a pair, because the nonces in one are listed
 * in the other.
 */
#include "core/csp.h"

#include <algorithm>
#include <variant>
#include <vector>

namespace shell::core {
namespace {

constexpr std::string_view kScriptSrc = "script-src";
constexpr std::string_view kStyleSrc = "style-src";

bool text_holds(std::string_view text, std::string_view source) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find(' ', pos);
        if (end == std::string_view::npos) end = text.size();
        if (text.substr(pos, end - pos) == source) return true;
        pos = end + 1;
    }
    return false;
}

// Replaces every placeholder by a fresh decimal nonce and returns the sources for them in order.
Result<std::vector<std::string>> fill_nonces(std::string& text, std::string_view placeholder,
                                             const NonceSource& nonce) {
    std::vector<std::string> sources;
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, from)) {
        // Drawn once per placeholder, so two script tags get two different nonces and two sources.
        // On failure text is still unchanged, since the result is gathered in out.
        auto value = nonce();
        if (!value) return value.error();
        std::string digits = std::to_string(*value);
        out.append(text, from, at - from);
        out += digits;
        sources.push_back("'nonce-" + digits + "'");
        from = at + placeholder.size();
    }
    // No placeholder was found, so text is left as it is and the empty list is returned.
    if (sources.empty()) return sources;
    out.append(text, from, std::string::npos);
    text = std::move(out);
    return sources;
}

} // namespace

// Directives are joined by "; " in the map's order, for example "img-src 'self'; script-src 'self'
// 'nonce-7'". A source held as one string is written as it stands, and a list is joined with
// spaces.
std::string serialise_csp(const DirectiveMap& policy) {
    std::string header;
    for (const auto& [name, source] : policy) {
        if (!header.empty()) header += "; ";
        header += name;
        header += ' ';
        if (const auto* text = std::get_if<std::string>(&source.value)) {
            header += *text;
        } else {
            const auto& list = std::get<std::vector<std::string>>(source.value);
            for (std::size_t i = 0; i < list.size(); ++i) {
                if (i != 0) header += ' ';
                header += list[i];
            }
        }
    }
    return header;
}

bool may_modify(const CspModification& modification, std::string_view directive) {
    // The flag means "modification disabled", hence the negation: true blocks every directive,
    // false blocks none. The other form lists only the directives to leave alone.
    if (const auto* disabled = std::get_if<bool>(&modification)) return !*disabled;
    const auto& left_alone = std::get<std::vector<std::string>>(modification);
    return std::find(left_alone.begin(), left_alone.end(), directive) == left_alone.end();
}

// Adds a source at most once and keeps whichever form the directive already has, string or list. A
// directive the policy lacks is created with this source alone.
void add_source(DirectiveMap& policy, const std::string& directive, const std::string& source) {
    auto it = policy.find(directive);
    if (it == policy.end()) {
        policy.emplace(directive, CspSource{source});
        return;
    }
    if (auto* text = std::get_if<std::string>(&it->second.value)) {
        if (text_holds(*text, source)) return;
        // An empty string gets no separator, so the value does not begin with a space.
        if (!text->empty()) *text += ' ';
        *text += source;
    } else {
        auto& list = std::get<std::vector<std::string>>(it->second.value);
        if (std::find(list.begin(), list.end(), source) == list.end()) list.push_back(source);
    }
}

Result<PreparedPage> prepare_page(const DirectiveMap& policy, const CspModification& modification,
                                  std::span<const CspHash> hashes, std::string_view page,
                                  const NonceSource& nonce) {
    // Both are copies; the caller's policy can serve the next page without carrying over this
    // one's nonces.
    PreparedPage prepared{std::string(page), policy};
    struct Target {
        std::string_view directive;
        std::string_view placeholder;
        CspHash::Kind kind;
    };
    for (const Target& t : {Target{kScriptSrc, kScriptNoncePlaceholder, CspHash::Kind::script},
                            Target{kStyleSrc, kStyleNoncePlaceholder, CspHash::Kind::style}}) {
        // Skipping a directive leaves its placeholders in the text and adds neither nonces nor
        // hashes for it.
        if (!may_modify(modification, t.directive)) continue;
        auto sources = fill_nonces(prepared.text, t.placeholder, nonce);
        if (!sources) return sources.error();
        // Hashes of the matching kind are added even when the page had no placeholder for this
        // directive.
        for (const CspHash& hash : hashes)
            if (hash.kind == t.kind) sources->push_back(hash.source);
        const std::string directive(t.directive);
        for (const std::string& source : *sources)
            add_source(prepared.policy, directive, source);
    }
    return prepared;
}

} // namespace shell::core
