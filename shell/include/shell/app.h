// Handle to the running application, given to hooks and plugins. Main thread only.
#pragma once

#include <string_view>

namespace shell {

struct Context;
class WebviewWindow;

class App {
public:
    App() = default;
    App(const App&) = delete;
    App& operator=(const App&) = delete;
    virtual ~App() = default;

    // The window with this label, or nullptr when there is none.
    virtual WebviewWindow* find_window(std::string_view label) = 0;

    virtual const Context& context() const = 0;
};

} // namespace shell
