#include <array>
#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>

#include "config/config.h"

namespace {

using Pixel = std::array<std::uint8_t, 4>;

Pixel pixel_at(const shell::Icon& icon, std::size_t x, std::size_t y) {
    const auto at = (y * icon.width + x) * 4;
    return {icon.rgba[at], icon.rgba[at + 1], icon.rgba[at + 2], icon.rgba[at + 3]};
}

TEST(DefaultWindowIcon, IsThe32PixelImageAsRgbaRowsFromTheTop) {
    const auto icon = zv::config::default_window_icon();
    ASSERT_EQ(icon.width, 32u);
    ASSERT_EQ(icon.height, 32u);
    ASSERT_EQ(icon.rgba.size(), 4096u);

    constexpr Pixel kClear{0, 0, 0, 0};
    constexpr Pixel kBlack{0, 0, 0, 255};
    constexpr Pixel kWhite{255, 255, 255, 255};
    // Rounded corners are transparent; a swapped alpha channel would make them 255 or the
    // black square's pixels (255, 0, 0, 0).
    EXPECT_EQ(pixel_at(icon, 0, 0), kClear);
    EXPECT_EQ(pixel_at(icon, 31, 31), kClear);
    EXPECT_EQ(pixel_at(icon, 16, 2), kBlack);
    EXPECT_EQ(pixel_at(icon, 1, 16), kBlack);
    EXPECT_EQ(pixel_at(icon, 16, 8), kWhite); // the Z's top bar
    // The diagonal runs from upper right to lower left; rows stored bottom first, or columns
    // mirrored, would show it the other way.
    EXPECT_EQ(pixel_at(icon, 19, 13), kWhite);
    EXPECT_EQ(pixel_at(icon, 10, 13), kBlack);
    EXPECT_EQ(pixel_at(icon, 12, 18), kWhite);
    EXPECT_EQ(pixel_at(icon, 19, 18), kBlack);
}

TEST(DefaultWindowIcon, IsWhatTheContextCarries) {
    const auto context = zv::config::assemble(zv::config::compiled_inputs());
    ASSERT_TRUE(context.has_value());
    const auto icon = zv::config::default_window_icon();
    EXPECT_EQ(context->default_window_icon.width, 32u);
    EXPECT_EQ(context->default_window_icon.height, 32u);
    EXPECT_EQ(context->default_window_icon.rgba.data(), icon.rgba.data());
    EXPECT_EQ(context->default_window_icon.rgba.size(), 4096u);
}

} // namespace
