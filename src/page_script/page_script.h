// The script the shell evaluates in every document of the main web view, built from the
// embedded template with the home URL and the blocked URL filled in.
#pragma once

#include <string>
#include <string_view>

namespace zv {

// The embedded template, with the service host already written into its prefix list.
std::string_view page_script_template();

// Replaces every "__HOME_URL__" with home, then every "__BLOCKED_URL__" in the result with
// blocked; occurrences are found left to right and do not overlap.
std::string fill_page_script(std::string_view tmpl, std::string_view home,
                             std::string_view blocked);

// The template filled with the compiled-in home URL and blocked URL. Built afresh each call.
std::string build_page_script();

// For a window a page opened: no bar and no way home, only the guard. A blocked address
// closes the window (and, should the engine keep it, leaves it blank).
std::string build_child_script();

} // namespace zv
