// Which navigations the web view may start at all. A link or script that asks for a scheme the
// web view cannot show (mail, telephone, another program's) is refused where it starts: the
// document stays as it is and nothing outside the shell is opened.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/addresses.h"

namespace shell::core {

// nullopt when the web view can show url; otherwise the scheme as the log may name it (lower
// case, or "(no valid scheme)"), never the rest of the address.
std::optional<std::string> refused_scheme(std::string_view url, LocalOrigin form);

// The log line for a refused navigation.
std::string refused_scheme_line(std::string_view scheme);

// A main-frame answer the engine cannot show, or is told to save, at url. At the window's home
// it stands where the application's page should be, so it is a failed load (never saved, and
// tried again); anywhere else it is a file the page asked for (a report, a ticket), which is
// downloaded as any other.
bool unshown_answer_is_download(const WindowAddresses& addresses, std::string_view url);

} // namespace shell::core
