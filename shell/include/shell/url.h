// An absolute web address split into its parts. Only what the shell needs: scheme, host, port,
// path, query and fragment; no percent-decoding.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace shell {

struct Url {
    std::string scheme; // lower case
    std::string host;   // lower case; empty for schemes without authority
    std::optional<std::uint16_t> port;
    std::string path; // "/" at least for hierarchical schemes
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

// Parses text as an absolute URL ("scheme:" with an authority for the web schemes).
Result<Url> parse_absolute_url(std::string_view text);

// True when text is a DNS host name: dot-separated labels of letters, digits and hyphens,
// no label empty, starting or ending with a hyphen, or longer than 63 bytes.
bool is_valid_host_name(std::string_view text);

} // namespace shell
