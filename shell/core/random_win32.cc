/*
 * Draws a 64-bit value from the system-preferred generator in one call and reports a failure with
 * its status in hex.
 */
#include <windows.h>

#include <bcrypt.h>
#include <cstdio>
#include <string>

#include "core/random.h"

namespace shell::core {

Result<std::uint64_t> random_u64() {
    std::uint64_t value = 0;
    NTSTATUS status = BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&value), sizeof value,
                                      BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    // NTSTATUS error codes are negative; the cast below prints their bits as unsigned.
    if (status < 0) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
        return make_error("random", std::string("BCryptGenRandom failed: ") + code);
    }
    return value;
}

} // namespace shell::core
