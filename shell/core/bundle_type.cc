#include "core/bundle_type.h"

namespace shell::core {

namespace {

struct Row {
    std::string_view code;
    BundleType type;
    std::string_view name;
};

constexpr Row kRows[] = {
    {"DEB", BundleType::deb, "deb"},           {"RPM", BundleType::rpm, "rpm"},
    {"APP", BundleType::appimage, "appimage"}, {"MSI", BundleType::msi, "msi"},
    {"NSS", BundleType::nsis, "nsis"},
};

} // namespace

std::optional<BundleType> decode_bundle_type(std::string_view text) {
    for (const auto& row : kRows) {
        if (text == row.code) {
            return row.type;
        }
    }
    return std::nullopt;
}

std::optional<BundleType> decode_bundle_type(const PackageMarker& marker) {
    // Check the length before touching the text: a damaged marker may carry any length.
    if (marker.text == nullptr || marker.length != 3) {
        return std::nullopt;
    }
    return decode_bundle_type(std::string_view(marker.text, 3));
}

std::string_view bundle_type_name(BundleType type) {
    for (const auto& row : kRows) {
        if (row.type == type) {
            return row.name;
        }
    }
    return {}; // not reached: every enumerator has a row
}

} // namespace shell::core
