#include "gtk/web_context.h"

#include <cerrno>
#include <cstring>
#include <glib/gstdio.h>
#include <memory>
#include <string>

#include "core/addresses.h"
#include "gtk/bus_probe.h"

namespace shell::gtk {
namespace {

Result<std::string> ensure_folder(const std::string& path) {
    if (g_mkdir_with_parents(path.c_str(), 0700) != 0)
        return make_error("io", "cannot create " + path + ": " + std::strerror(errno));
    return path;
}

} // namespace

Result<GObjectPtr<WebKitWebContext>> make_web_context(const Context& context,
                                                      const WindowConfig& window) {
    const auto folders =
        core::data_folders(window, context.config.identifier,
                           {g_get_user_data_dir(), g_get_user_cache_dir()}, core::PathStyle::posix);
    if (!folders) return folders.error();
    if (!folders->data || !folders->cache)
        return make_error("io", "no folder for the web view's data");
    auto data = ensure_folder(*folders->data);
    if (!data) return data.error();
    auto cache = ensure_folder(*folders->cache);
    if (!cache) return cache.error();

    auto manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(WEBKIT_WEBSITE_DATA_MANAGER(
        g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data->c_str(),
                     "base-cache-directory", cache->c_str(), nullptr)));
    auto web_context = GObjectPtr<WebKitWebContext>::adopt(
        webkit_web_context_new_with_website_data_manager(manager.get()));

    // Cookies are kept in memory unless given a file, even with a data directory.
    GCharPtr cookies(g_build_filename(data->c_str(), "cookies.sqlite", nullptr));
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(manager.get()), cookies.get(),
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);

    webkit_web_context_set_sandbox_enabled(web_context.get(), TRUE);
    webkit_web_context_set_cache_model(web_context.get(), WEBKIT_CACHE_MODEL_WEB_BROWSER);
    return web_context;
}

// The sandbox hands the session bus named in the environment to the web process through a
// proxy, and WebKit aborts when that bus is not there: a bus nobody can reach is no bus.
// Only a connection and the first words are tried, on this thread: no GDBus worker, no
// resolver thread for the usual unix addresses. A bus that does not answer is no bus either.
bool forget_unreachable_session_bus() {
    const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address) return false;
    const BusAnswer answer = probe_session_bus(address, kBusAnswerLimitMs);
    if (answer != BusAnswer::answers) g_unsetenv("DBUS_SESSION_BUS_ADDRESS");
    return answer == BusAnswer::silent;
}

} // namespace shell::gtk
