#include "core/log.h"

namespace shell::core {

const std::string_view kLogLineEnd = "\r\n";

std::FILE* open_for_append(const std::filesystem::path& path) {
    // "N": not inherited by the web view's processes.
    return ::_wfopen(path.c_str(), L"abN");
}

} // namespace shell::core
