// The log file on Linux: $XDG_STATE_HOME/<identifier>/shell.log (by default under
// ~/.local/state), with GLib's, GTK's and WebKitGTK's own messages of this process as well.
#pragma once

#include "shell/context.h"

namespace shell::gtk {

// Names the folder and routes GLib's messages to the file too. Once, before anything logs.
void open_log(const Context& context);

// The first line of a run in the file: program, version, platform, WebKitGTK's run-time version.
void log_start(const Context& context);

} // namespace shell::gtk
