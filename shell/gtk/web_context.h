// The web context every web view of the application shares: where its data lives and how
// its web processes run.
#pragma once

#include <webkit2/webkit2.h>

#include "gtk/gobject_ptr.h"
#include "shell/context.h"
#include "shell/result.h"

namespace shell::gtk {

// Data (cookies, local storage, IndexedDB) under $XDG_DATA_HOME/<identifier>, caches under
// $XDG_CACHE_HOME/<identifier>, or both in the window's dataDirectory, so the hosted
// application's login survives a restart. The web processes run sandboxed.
Result<GObjectPtr<WebKitWebContext>> make_web_context(const Context& context,
                                                      const WindowConfig& window);

// Drops DBUS_SESSION_BUS_ADDRESS from the environment when no bus answers there, or none
// within kBusAnswerLimitMs; true for a bus that took the connection and stayed silent. Changes
// the environment, so it runs before any other thread exists.
bool forget_unreachable_session_bus();

} // namespace shell::gtk
