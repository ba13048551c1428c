// Builds and runs the application: plugins, hooks, then the event loop with the context.
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "shell/app.h"
#include "shell/context.h"
#include "shell/events.h"
#include "shell/plugin.h"
#include "shell/result.h"
#include "shell/window.h"

namespace shell {

using PageLoadHook = std::function<void(WebviewWindow&, const PageLoadEvent&)>;
using SetupHook = std::function<Result<void>(App&)>;

struct BuilderParts {
    std::vector<std::unique_ptr<Plugin>> plugins;
    PageLoadHook page_load;
    SetupHook setup;
};

class Builder {
public:
    Builder& plugin(std::unique_ptr<Plugin> p) {
        parts_.plugins.push_back(std::move(p));
        return *this;
    }
    Builder& on_page_load(PageLoadHook hook) {
        parts_.page_load = std::move(hook);
        return *this;
    }
    Builder& setup(SetupHook hook) {
        parts_.setup = std::move(hook);
        return *this;
    }

    // Initialises the plugins, runs the event loop, and on its end tells the plugins, cleans up
    // and exits the process with the loop's status. Returns only when building or running
    // fails. A failing window creation or setup hook at the ready event is fatal
    // ("Failed to setup app: ...").
    Result<void> run(Context context);

private:
    BuilderParts parts_;
};

} // namespace shell
