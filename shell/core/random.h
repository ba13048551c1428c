// 64-bit numbers from the operating system's cryptographic generator, for policy nonces.
#pragma once

#include <cstdint>

#include "shell/result.h"

namespace shell::core {

// getrandom on Linux, BCryptGenRandom on Windows. Fails rather than falling back to a weak source.
Result<std::uint64_t> random_u64();

} // namespace shell::core
