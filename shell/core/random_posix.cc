/*
 * Fills a 64-bit value from getrandom, looping until all its bytes are there or an error ends it.
 */
#include <cerrno>
#include <string>
#include <sys/random.h>
#include <system_error>

#include "core/random.h"

namespace shell::core {

Result<std::uint64_t> random_u64() {
    std::uint64_t value = 0;
    auto* out = reinterpret_cast<unsigned char*>(&value);
    std::size_t filled = 0;
    while (filled < sizeof value) {
        ssize_t n = getrandom(out + filled, sizeof value - filled, 0);
        if (n < 0) {
            // A signal that interrupts the call is no failure; the same remaining bytes are asked
            // for again.
            if (errno == EINTR) continue;
            return make_error("random",
                              "getrandom failed: " + std::generic_category().message(errno));
        }
        filled += static_cast<std::size_t>(n);
    }
    return value;
}

} // namespace shell::core
