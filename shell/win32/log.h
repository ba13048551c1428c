// The log file on Windows: %LOCALAPPDATA%\<identifier>\shell.log, beside the web view's own
// data (EBWebView) in the same per-user folder, never inside it.
#pragma once

#include "shell/context.h"
#include "win32/loader.h"

namespace shell::win32 {

// Names the folder. Once, before anything logs.
void open_log(const Context& context);

// The first line of a run in the file: program, version, Windows version, and the runtime
// version the loader reported, or why there is none.
void log_start(const Context& context, const Loader& loader);

} // namespace shell::win32
