/*
 * Splits the kernel's zero-separated copy of the command line into strings.
 */
#include "gtk/process_args.h"

#include <fstream>
#include <iterator>

namespace shell::gtk {

std::vector<std::string> process_arguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::string::size_type start = 0;
    while (start < raw.size()) {
        const auto end = raw.find('\0', start);
        // The last argument may lack its zero byte. Empty arguments are kept: "a\0\0b\0" gives
        // "a", "" and "b".
        const auto stop = end == std::string::npos ? raw.size() : end;
        args.emplace_back(raw, start, stop - start);
        start = stop + 1;
    }
    return args;
}

} // namespace shell::gtk
