// The log file on Linux: $XDG_STATE_HOME/<identifier>/shell.log (by default under
// ~/.local/state), with GLib's, GTK's and WebKitGTK's own messages of this process as well.
#pragma once

#include <filesystem>
#include <glib.h>
#include <string_view>

#include "core/addresses.h"
#include "shell/context.h"
#include "shell/result.h"

namespace shell::gtk {

// $XDG_STATE_HOME/<identifier>, or an error for an identifier that could climb out of it. In
// the header for the hand-over, which the launcher links with GIO alone.
inline Result<std::filesystem::path> log_folder(std::string_view identifier) {
    auto id = core::data_folder_name(identifier);
    if (!id) return id.error();
    return std::filesystem::path(g_get_user_state_dir()) / *id;
}

// Names the folder and routes GLib's messages to the file too. Once, before anything logs.
void open_log(const Context& context);

// The first line of a run in the file: program, version, platform, WebKitGTK's run-time version.
void log_start(const Context& context);

} // namespace shell::gtk
