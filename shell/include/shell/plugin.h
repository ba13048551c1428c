// Plugins extend the shell. They are initialised in the build stage, before the event loop
// starts and before any window exists, and are told when the event loop has ended.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/result.h"

namespace shell {

class App;

class Plugin {
public:
    Plugin() = default;
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;
    virtual ~Plugin() = default;
    virtual std::string_view name() const = 0;
    // An error stops the build stage; run() then returns it.
    virtual Result<void> initialize(App& app) = 0;
    virtual void on_exit(App& app) { (void)app; }
};

// Called in the first instance when the program is launched again: (app, arguments with the
// program path first, working directory of the new launch).
using SecondLaunchHandler =
    std::function<void(App&, std::vector<std::string> args, std::string cwd)>;

// The single-instance facility of the current platform. A launch that finds a running instance
// hands its arguments over and ends the process with status 0 inside initialize().
std::unique_ptr<Plugin> single_instance(SecondLaunchHandler handler);

} // namespace shell
