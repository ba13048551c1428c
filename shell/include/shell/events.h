// Notifications the shell passes to the application's hooks.
#pragma once

#include <cstdint>
#include <string>

namespace shell {

enum class PageLoadPhase : std::uint8_t { started, finished };

// "started" fires when a new document is committed in the web view, "finished" when its load
// completed or failed. Error pages are documents of their own and get both.
struct PageLoadEvent {
    std::string url;
    PageLoadPhase phase = PageLoadPhase::started;
};

} // namespace shell
