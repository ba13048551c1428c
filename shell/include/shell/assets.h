// The embedded local content: path to brotli-compressed bytes, plus the inline-code hashes the
// content security policy may name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct Asset {
    std::string_view path;                // begins with "/"
    std::span<const std::uint8_t> brotli; // compressed bytes; two paths may share them
    std::size_t size = 0; // decoded bytes as the build recorded them; 0 when not known
};

struct AssetTable {
    std::vector<Asset> entries;
};

// A hash source such as "'sha256-...'" for one inline script or style.
struct CspHash {
    enum class Kind : std::uint8_t { script, style };
    Kind kind = Kind::script;
    std::string source;
};

struct CspHashes {
    std::vector<CspHash> global;                       // apply to every page
    std::map<std::string, std::vector<CspHash>> pages; // path -> hashes
};

} // namespace shell
