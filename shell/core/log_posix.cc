/*
 * Gives the log its POSIX line ending and a stdio stream over an append-mode descriptor.
 */
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "core/log.h"

namespace shell::core {

const std::string_view kLogLineEnd = "\n";

std::FILE* open_for_append(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "a");
    if (!file) {
        // close may overwrite errno, which must still tell the caller why fdopen failed.
        const int err = errno;
        ::close(fd);
        errno = err;
    }
    return file;
}

} // namespace shell::core
