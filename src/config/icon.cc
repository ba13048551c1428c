#include <cstddef>
#include <cstdint>

#include "config/config.h"

// Decoded from icons/32x32.png at build time; the build checks it holds 32 * 32 * 4 bytes.
extern "C" const unsigned char zv_default_window_icon_rgba[];
extern "C" const std::size_t zv_default_window_icon_rgba_size;

namespace zv::config {

shell::Icon default_window_icon() {
    return shell::Icon{
        .rgba = {reinterpret_cast<const std::uint8_t*>(zv_default_window_icon_rgba),
                 zv_default_window_icon_rgba_size},
        .width = 32,
        .height = 32,
    };
}

} // namespace zv::config
