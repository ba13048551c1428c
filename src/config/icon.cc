#include "config/config.h"

namespace zv::config {

shell::Icon default_window_icon() { return shell::Icon{}; }

} // namespace zv::config
