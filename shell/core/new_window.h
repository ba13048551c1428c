// A window a page opens (window.open, a target="_blank" link, the menu's "open in new window"):
// how big it is and what its title bar says. It opens over the window that asked for it, so it
// is never larger than that window.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace shell::core {

struct WindowSize {
    int width = 0;
    int height = 0;
    bool operator==(const WindowSize&) const = default;
};

// For a request that gives no size (a link, a bare window.open): a ticket's shape.
inline constexpr WindowSize kNewWindowDefault{480, 640};
inline constexpr WindowSize kNewWindowMinimum{200, 150};

// The requested size where given (one under the minimum counts as not given), else the
// default; then kept between the minimum and the opener's size.
WindowSize new_window_size(std::optional<int> width, std::optional<int> height, WindowSize opener);

// The page's title, or the opener's while the page has none.
std::string new_window_title(std::string_view page_title, std::string_view opener_title);

} // namespace shell::core
