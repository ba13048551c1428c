// The log file on Windows: %LOCALAPPDATA%\<identifier>\shell.log, beside the web view's own
// data (EBWebView) in the same per-user folder, never inside it.
#pragma once

#include <string_view>

#include "shell/context.h"

namespace shell::win32 {

// Names the folder. Once, before anything logs.
void open_log(const Context& context);

// The first line of a run in the file: program, version, Windows version, and the runtime
// version the loader reported (empty: none found).
void log_start(const Context& context, std::wstring_view runtime_version);

} // namespace shell::win32
