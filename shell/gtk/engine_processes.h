// The processes the engine starts for us (web and network processes, their sandbox and its
// bus proxy) end before we do. A page stuck in a script never reads that its view is gone, and
// a sandbox whose launcher was killed would be handed to init and lost from sight, so this
// process adopts its orphaned descendants and, at the end, waits for every one of them.
#pragma once

#include <chrono>

namespace shell::gtk {

// Makes this process the one orphaned descendants are handed to, and notes the children it
// has already, which are not the engine's. Before the first engine process starts. From then
// on the main context also waits for adopted processes that have ended, which nobody else
// would: a sandbox whose web process was killed leaves two.
void adopt_orphaned_descendants();

// Waits until no process the engine started under this one is running, turning the main
// context meanwhile (they end once they hear the web context is gone). What is still running
// at the deadline is killed.
void wait_for_engine_processes(std::chrono::milliseconds limit);

} // namespace shell::gtk
