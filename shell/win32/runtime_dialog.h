#pragma once

namespace shell::win32 {

// The "Error" task dialog for a missing WebView2 runtime. Returns when it is closed; a dialog
// that cannot be shown is ignored.
void show_missing_runtime_dialog();

} // namespace shell::win32
