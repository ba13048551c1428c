// How a later launch reaches the first instance: an action of the application on the session
// bus, with the launch's working folder and arguments as byte strings. The Linux launcher
// (src/main/launcher.cc) sends the same action before GTK or WebKit is loaded.
#pragma once

namespace shell::gtk {

inline constexpr const char* kSecondLaunchAction = "second-launch";
inline constexpr const char* kSecondLaunchType = "(ayaay)"; // folder, arguments

} // namespace shell::gtk
