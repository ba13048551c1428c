#include "gtk/web_context.h"

#include <cerrno>
#include <cstring>
#include <glib/gstdio.h>
#include <memory>
#include <string>

#include "core/addresses.h"

namespace shell::gtk {
namespace {

Result<std::string> ensure_folder(const char* base, const std::string& name) {
    GCharPtr path(g_build_filename(base, name.c_str(), nullptr));
    if (g_mkdir_with_parents(path.get(), 0700) != 0)
        return make_error("io",
                          std::string("cannot create ") + path.get() + ": " + std::strerror(errno));
    return std::string(path.get());
}

} // namespace

Result<GObjectPtr<WebKitWebContext>> make_web_context(const Context& context) {
    const auto id = core::data_folder_name(context.config.identifier);
    if (!id) return id.error();
    auto data = ensure_folder(g_get_user_data_dir(), *id);
    if (!data) return data.error();
    auto cache = ensure_folder(g_get_user_cache_dir(), *id);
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
// Only a connection is tried, on this thread: no GDBus worker, no resolver thread for the
// usual unix addresses.
void forget_unreachable_session_bus() {
    const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address) return;
    GError* raw = nullptr;
    auto stream = GObjectPtr<GIOStream>::adopt(
        g_dbus_address_get_stream_sync(address, nullptr, nullptr, &raw));
    const GErrorPtr error(raw);
    if (!stream) g_unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

} // namespace shell::gtk
