// The process's own command line and working directory, as the system keeps them: what a
// later launch hands over to the first instance.
#pragma once

#include <string>
#include <vector>

namespace shell::win32 {

// Arguments with the program path first; empty when the system does not say.
std::vector<std::string> process_arguments();

// The working directory in UTF-8; empty when it cannot be read or is not valid Unicode.
std::string current_directory();

} // namespace shell::win32
