// The task dialogs the shell shows when it cannot start: the program has no console, so an
// error only on the error stream would look like nothing happening.
#pragma once

#include <string_view>

namespace shell::win32 {

// The "Error" task dialog for a missing WebView2 runtime. Returns when it is closed; a dialog
// that cannot be shown is ignored.
void show_missing_runtime_dialog();

// An "Error" task dialog with text, for a start-up failure. Returns when it is closed.
void show_error_dialog(std::string_view text);

} // namespace shell::win32
