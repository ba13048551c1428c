#include "core/new_window.h"

#include <algorithm>

namespace shell::core {
namespace {

int fit(std::optional<int> requested, int fallback, int minimum, int opener) {
    // Under the minimum is no request: WebKitGTK reports 100x100 for a link, which asks none.
    const int wanted = requested && *requested >= minimum ? *requested : fallback;
    return std::clamp(wanted, minimum, std::max(minimum, opener));
}

} // namespace

WindowSize new_window_size(std::optional<int> width, std::optional<int> height, WindowSize opener) {
    return {fit(width, kNewWindowDefault.width, kNewWindowMinimum.width, opener.width),
            fit(height, kNewWindowDefault.height, kNewWindowMinimum.height, opener.height)};
}

std::string new_window_title(std::string_view page_title, std::string_view opener_title) {
    const bool blank = page_title.find_first_not_of(" \t\r\n") == std::string_view::npos;
    return std::string(blank ? opener_title : page_title);
}

} // namespace shell::core
