// Handle to a window with its web view. Owned by the App; valid while the window exists.
// All methods must be called on the main thread.
#pragma once

#include <string_view>

#include "shell/result.h"

namespace shell {

class WebviewWindow {
public:
    WebviewWindow() = default;
    WebviewWindow(const WebviewWindow&) = delete;
    WebviewWindow& operator=(const WebviewWindow&) = delete;
    virtual ~WebviewWindow() = default;

    virtual std::string_view label() const = 0;

    // Asks the web view to evaluate script in its current document. Asynchronous: the result
    // only says whether the request could be handed over, never what the script did.
    virtual Result<void> eval(std::string_view script) = 0;

    // Restores the window when it is minimised; does nothing otherwise.
    virtual Result<void> unminimize() = 0;

    // Raises the window and gives it the keyboard focus.
    virtual Result<void> set_focus() = 0;
};

} // namespace shell
