// How a later launch reaches the first instance: an action of the application on the session
// bus, with the launch's working folder and arguments as byte strings. Written and read here
// only; the sender is shell/hand_over.h's function, which the launcher and the shell both call.
#pragma once

#include <chrono>
#include <gio/gio.h>
#include <string>
#include <string_view>
#include <vector>

#include "core/second_launch.h"
#include "shell/result.h"

namespace shell::gtk {

inline constexpr const char* kSecondLaunchAction = "second-launch";
inline constexpr const char* kSecondLaunchType = "(ayaay)"; // folder, arguments

// The action's parameter (floating, as g_variant_new gives it).
GVariant* hand_over_parameter(const char* cwd, const std::vector<std::string>& args);

// What a parameter of kSecondLaunchType holds, read with its lengths: a zero byte inside one
// must not hide what follows it.
core::SecondLaunch read_hand_over(GVariant* parameter);

// shell::hand_over_to_running_instance, which waits core::kHandOverTimeLimit for the running
// instance's answer, with a limit of the caller's.
Result<bool> hand_over(std::string_view identifier, const std::vector<std::string>& args,
                       std::chrono::milliseconds limit);

} // namespace shell::gtk
