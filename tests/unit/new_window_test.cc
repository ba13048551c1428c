#include <gtest/gtest.h>
#include <optional>

#include "core/new_window.h"

namespace {

using shell::core::new_window_size;
using shell::core::WindowSize;

TEST(NewWindowSize, TakesTheRequestWithinTheOpener) {
    const WindowSize opener{1280, 800};
    struct Case {
        std::optional<int> width, height;
        WindowSize expected;
    };
    const Case cases[] = {
        {320, 600, {320, 600}},                   // a ticket window as asked
        {std::nullopt, std::nullopt, {480, 640}}, // a link: the default
        {640, std::nullopt, {640, 640}},          // half a request: the other half defaults
        {0, -5, {480, 640}},                      // nonsense counts as not given
        {100, 100, {480, 640}},                   // under the minimum: not a request
        {5000, 5000, {1280, 800}},                // never larger than the opener
        {200, 150, {200, 150}},                   // the smallest request taken
    };
    for (const auto& c : cases)
        EXPECT_EQ(new_window_size(c.width, c.height, opener), c.expected)
            << c.width.value_or(-1) << "x" << c.height.value_or(-1);
    // An opener smaller than the minimum still gets a usable window.
    EXPECT_EQ(new_window_size(std::nullopt, std::nullopt, {100, 100}), (WindowSize{200, 150}));
}

TEST(NewWindowTitle, ThePagesOwnOrTheOpeners) {
    EXPECT_EQ(shell::core::new_window_title("Ticket 42", "Zorvenda Restaurant"), "Ticket 42");
    EXPECT_EQ(shell::core::new_window_title("", "Zorvenda Restaurant"), "Zorvenda Restaurant");
    EXPECT_EQ(shell::core::new_window_title(" \n", "Zorvenda Restaurant"), "Zorvenda Restaurant");
}

} // namespace
