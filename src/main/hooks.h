// The application's own handlers, registered with the shell's builder. They keep no state;
// results of evaluations and window requests are dropped on purpose.
#pragma once

#include <string>
#include <vector>

#include "shell/builder.h"

namespace zv {

// Evaluates the page script in the web view that reported the load, whatever the phase,
// address or outcome; a window the page opened gets the guard alone (build_child_script).
void on_page_load(shell::WebviewWindow& webview, const shell::PageLoadEvent& event);

// Evaluates the page script once in the main web view; always succeeds.
shell::Result<void> on_setup(shell::App& app);

// Restores and focuses the main window; arguments and working directory are not used.
void on_second_launch(shell::App& app, const std::vector<std::string>& args,
                      const std::string& cwd);

} // namespace zv
