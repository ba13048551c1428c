#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <string_view>

#include "core/bundle_type.h"

namespace {

using shell::core::BundleType;
using shell::core::decode_bundle_type;
using shell::core::PackageMarker;

struct MarkerCase {
    std::string_view text;
    std::optional<std::string_view> reported;
};

const MarkerCase kMarkerCases[] = {
    // The known codes.
    {"DEB", "deb"},
    {"RPM", "rpm"},
    {"APP", "appimage"},
    {"MSI", "msi"},
    {"NSS", "nsis"},
    // Three bytes that are no code: case matters, names are not codes.
    {"msi", std::nullopt},
    {"Msi", std::nullopt},
    {"XYZ", std::nullopt},
    {std::string_view("MS\0", 3), std::nullopt},
    // Any other length, even when a code is a prefix of the text.
    {"", std::nullopt},
    {"MS", std::nullopt},
    {"MSIX", std::nullopt},
    {std::string_view("MSI\0", 4), std::nullopt},
    {"appimage", std::nullopt},
};

std::optional<std::string_view> reported(std::optional<BundleType> type) {
    if (!type) {
        return std::nullopt;
    }
    return shell::core::bundle_type_name(*type);
}

class BundleTypeMarker : public testing::TestWithParam<MarkerCase> {};

TEST_P(BundleTypeMarker, ReportsTheTypeOfKnownCodesOnly) {
    const auto& c = GetParam();
    EXPECT_EQ(reported(decode_bundle_type(c.text)), c.reported);
    // The section form points at a copy, so nothing can rely on the literal's address.
    const std::string copy(c.text);
    const PackageMarker marker{copy.data(), copy.size()};
    EXPECT_EQ(reported(decode_bundle_type(marker)), c.reported);
}

INSTANTIATE_TEST_SUITE_P(Codes, BundleTypeMarker, testing::ValuesIn(kMarkerCases));

TEST(BundleTypeMarker, LengthDecidesNotTheTextAfterIt) {
    const char text[] = "MSIDEB";
    EXPECT_EQ(reported(decode_bundle_type(PackageMarker{text, 3})), "msi");
    EXPECT_EQ(reported(decode_bundle_type(PackageMarker{text + 3, 3})), "deb");
    EXPECT_EQ(decode_bundle_type(PackageMarker{text, 6}), std::nullopt);
    EXPECT_EQ(decode_bundle_type(PackageMarker{text, 2}), std::nullopt);
    // A huge length must be refused before anything is read.
    EXPECT_EQ(decode_bundle_type(PackageMarker{text, UINT64_MAX}), std::nullopt);
    EXPECT_EQ(decode_bundle_type(PackageMarker{text, std::uint64_t{1} << 32 | 3}), std::nullopt);
}

TEST(BundleTypeMarker, NullTextIsNone) {
    EXPECT_EQ(decode_bundle_type(PackageMarker{nullptr, 3}), std::nullopt);
    EXPECT_EQ(decode_bundle_type(PackageMarker{nullptr, 0}), std::nullopt);
}

} // namespace
