// A later launch on Linux, handed to the instance already running before any GTK or WebKit
// library is loaded: the program's launcher calls this first. Needs GIO alone.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/result.h"

namespace shell {

// Sends this launch's working folder and `args` (the program path first, byte strings) to the
// instance that owns `identifier` on the session bus. True when the launch ends here: that
// instance took them, or it did not answer within its time limit (10 s, as on Windows), which
// is logged to the error stream and the shell's log file. False when there is no bus, the bus
// does not answer within its time limit, or no instance owns the name or it went away before
// answering: the launch starts the shell, which asks again. An error when the name has an
// owner that refused the hand-over or could not be sent it.
Result<bool> hand_over_to_running_instance(std::string_view identifier,
                                           const std::vector<std::string>& args);

} // namespace shell
