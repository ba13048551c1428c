// Runs one function on a new thread with a chosen stack size and waits for it. The only
// thread the shell starts outside the platform's own.
#pragma once

#include <cstddef>
#include <functional>

#include "shell/result.h"

namespace shell::core {

// Error: the thread could not be created (message carries the system's description).
Result<void> run_on_thread(std::size_t stack_bytes, const std::function<void()>& body);

} // namespace shell::core
