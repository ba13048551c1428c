// The installer-type marker: which kind of package the executable was built into. The packager
// leaves a PackageMarker in a section of its own; the bundle-type query decodes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "shell/package_marker.h"

namespace shell::core {

enum class BundleType : std::uint8_t { deb, rpm, appimage, msi, nsis };

using shell::PackageMarker;

// A known three-letter code gives its type; any other text or length gives none.
std::optional<BundleType> decode_bundle_type(std::string_view text);

// Same, reading the text the marker points at. A null text gives none.
std::optional<BundleType> decode_bundle_type(const PackageMarker& marker);

// The name the query reports: "deb", "rpm", "appimage", "msi" or "nsis".
std::string_view bundle_type_name(BundleType type);

} // namespace shell::core
