// The Linux entry point. It links GIO alone: a later launch hands its working folder and
// arguments to the running instance and ends before a single GTK or WebKit library is mapped
// (mapping them was most of a second launch's time). Every other launch becomes the shell
// itself: this process executes the full program installed beside it, which makes the same
// check again (a race between two first launches ends there) and everything after it.
#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "config/config.h"
#include "shell/hand_over.h"

namespace {

// <folder of this executable>/../lib/zorvenda-restaurant/zorvenda-restaurant-shell, in the
// build tree as when installed.
std::string shell_path() {
    std::vector<char> self(4096);
    const ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (n <= 0) return {};
    std::string dir(self.data(), static_cast<std::size_t>(n));
    dir.erase(dir.rfind('/'));
    return dir + "/../lib/zorvenda-restaurant/zorvenda-restaurant-shell";
}

// True when a running instance took this launch. Whatever keeps it from going there is the
// shell's to find and say: it asks the bus again.
bool handed_over(int argc, char** argv) {
    try {
        const auto handed = shell::hand_over_to_running_instance(
            zv::config::kIdentifier, std::vector<std::string>(argv, argv + argc));
        return handed && *handed;
    } catch (...) {
        return false;
    }
}

} // namespace

int main(int argc, char** argv) {
    if (handed_over(argc, argv)) return 0;
    try {
        const std::string shell = shell_path();
        execv(shell.c_str(), argv);
        const int err = errno;
        std::fprintf(stderr, "cannot start %s: %s\n", shell.c_str(),
                     std::error_code(err, std::generic_category()).message().c_str());
    } catch (...) {
        std::fputs("cannot start the shell\n", stderr);
    }
    return 1;
}
