// A page's download on disk: the file name it gets in the download folder, and the words the
// operator and the log get about it. The name comes from the server or the page, so it is
// untrusted: whatever it holds, the result is one plain file name that replaces nothing.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace shell::core {

// At most this many bytes, the extension kept: well inside every file system's limit, with
// room for " (n)".
inline constexpr std::size_t kDownloadNameMax = 120;

// The last path component of `suggested`, without control characters, characters Windows
// refuses, leading dots or spaces, trailing dots or spaces, cut to kDownloadNameMax bytes on a
// character boundary. Never empty, never "." or "..", never a Windows device name.
std::string plain_download_name(std::string_view suggested);

// `plain` itself when `taken` says it is free, else "name (1).ext", "name (2).ext", ...
// Gives up after many tries with an empty string (the caller reports the failure).
std::string unique_download_name(std::string_view plain,
                                 const std::function<bool(std::string_view)>& taken);

// What the operator is told, over the page.
std::string download_done_notice(std::string_view name, std::string_view folder);
std::string download_failed_notice(std::string_view name);

} // namespace shell::core
