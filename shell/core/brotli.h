// Decoding of the brotli-compressed values of the local content table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "shell/result.h"

namespace shell::core {

// Far above the largest file we embed; a stored value that expands beyond it is refused.
inline constexpr std::size_t kMaxDecodedBytes = std::size_t{32} << 20;

// Decodes one complete brotli stream. Truncated, corrupt or trailing input, or output larger
// than max_output, gives an error. With known_size (the size the build recorded) the stream is
// decoded straight into one buffer of that size, and any other decoded size is an error;
// without it the buffer grows in steps, so memory use stays near the actual output size
// whatever the stream claims.
Result<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> input,
                                                std::size_t max_output = kMaxDecodedBytes,
                                                std::size_t known_size = 0);

} // namespace shell::core
