// The local content origin on WebKitGTK: kLocalScheme://localhost/<path>, answered from the
// embedded assets by the core's serve_local.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/context.h"

namespace shell::gtk {

// context must outlive web_context.
void register_local_scheme(WebKitWebContext* web_context, const Context& context);

} // namespace shell::gtk
