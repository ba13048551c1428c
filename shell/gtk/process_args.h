// The process's own command line. main() takes no arguments, so the backend reads it where
// the system keeps it.
#pragma once

#include <string>
#include <vector>

namespace shell::gtk {

// Arguments with the program path first; empty when the system does not say.
std::vector<std::string> process_arguments();

} // namespace shell::gtk
