#include "config/config.h"

namespace zv::config {

shell::AssetTable assets() { return shell::AssetTable{}; }
shell::CspHashes csp_hashes() { return shell::CspHashes{}; }

} // namespace zv::config
