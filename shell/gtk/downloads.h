// A page's downloads on Linux: into the user's download folder (made if missing), under a
// plain name that replaces no earlier file, and the operator told over the page, without a
// question, when each is done or failed. Main thread only.
#pragma once

#include <webkit2/webkit2.h>

namespace shell::gtk {

// Takes every download the context starts from now on.
void handle_downloads(WebKitWebContext* context);

} // namespace shell::gtk
