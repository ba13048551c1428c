// The content security policy sent with local HTML pages: serialising the directive map and
// preparing one response's copy with fresh nonces.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "shell/assets.h"
#include "shell/config.h"
#include "shell/result.h"

namespace shell::core {

inline constexpr std::string_view kScriptNoncePlaceholder = "__SHELL_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNoncePlaceholder = "__SHELL_STYLE_NONCE__";

// "name sources" per directive, joined with "; ", in the map's order.
std::string serialise_csp(const DirectiveMap& policy);

// True when the modification switch lets the shell add nonces and hashes to directive.
bool may_modify(const CspModification& modification, std::string_view directive);

// Adds one source unless the directive already holds it; creates the directive if needed.
void add_source(DirectiveMap& policy, const std::string& directive, const std::string& source);

using NonceSource = std::function<Result<std::uint64_t>()>;

struct PreparedPage {
    std::string text;    // the page with every placeholder replaced
    DirectiveMap policy; // the configured map plus this response's nonces and hashes
};

// Replaces each nonce placeholder in page by its own fresh nonce, left to right, and adds the
// matching sources (and the given hash sources) to a copy of policy. Fails only when the random
// source does.
Result<PreparedPage> prepare_page(const DirectiveMap& policy, const CspModification& modification,
                                  std::span<const CspHash> hashes, std::string_view page,
                                  const NonceSource& nonce);

} // namespace shell::core
