#include "config/config.h"

namespace zv::config {

// The program declares no capability, so the grant table stays empty.
shell::Acl acl() { return shell::Acl{}; }

} // namespace zv::config
