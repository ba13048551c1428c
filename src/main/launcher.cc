// The Linux entry point. It links GIO alone: a later launch hands its working folder and
// arguments to the running instance and ends before a single GTK or WebKit library is mapped
// (mapping them was most of a second launch's time). Every other launch becomes the shell
// itself: this process executes the full program installed beside it, which makes the same
// check again (a race between two first launches ends there) and everything after it.
#include <cerrno>
#include <cstdio>
#include <gio/gio.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

#include "config/config.h"
#include "gtk/bus_probe.h"
#include "gtk/gobject_ptr.h"
#include "gtk/hand_over.h"

namespace {

using shell::gtk::GCharPtr;
using shell::gtk::GErrorPtr;
using shell::gtk::GObjectPtr;
using shell::gtk::GVariantPtr;

// <folder of this executable>/../lib/zorvenda-restaurant/zorvenda-restaurant-shell, in the
// build tree as when installed.
std::string shell_path() {
    std::vector<char> self(4096);
    const ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (n <= 0) return {};
    std::string dir(self.data(), static_cast<std::size_t>(n));
    dir.erase(dir.rfind('/'));
    return dir + "/../lib/zorvenda-restaurant/zorvenda-restaurant-shell";
}

// GApplication's object path for an identifier.
std::string object_path(std::string_view id) {
    std::string path = "/";
    for (const char c : id)
        path += c == '.' ? '/' : c == '-' ? '_' : c;
    return path;
}

// True when a running instance owns the identifier and the launch went to it. Anything
// else (no bus, no owner, a send that fails) is left to the full program.
bool hand_over(char** argv) {
    const std::string id(zv::config::kIdentifier);
    if (!g_application_id_is_valid(id.c_str())) return false;
    // GDBus waits for a silent bus without a limit; the shell, started next, says so.
    const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address &&
        shell::gtk::probe_session_bus(address, shell::gtk::kBusAnswerLimitMs) !=
            shell::gtk::BusAnswer::answers)
        return false;
    GError* raw = nullptr;
    auto bus =
        GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    const GErrorPtr no_bus(raw);
    if (!bus) return false;

    const GVariantPtr owned(g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", id.c_str()), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, shell::gtk::kBusAnswerLimitMs, nullptr, &raw));
    const GErrorPtr no_answer(raw);
    gboolean has_owner = FALSE;
    if (owned) g_variant_get(owned.get(), "(b)", &has_owner);
    if (!has_owner) return false;

    // The message GApplication sends to activate an action of a remote instance, with the
    // start-up tokens GTK would add, so the first instance may take the focus.
    const GCharPtr cwd(g_get_current_dir());
    GVariantBuilder parameter;
    g_variant_builder_init(&parameter, G_VARIANT_TYPE("av"));
    g_variant_builder_add(&parameter, "v", g_variant_new("(^ay^aay)", cwd.get(), argv));
    GVariantBuilder platform;
    g_variant_builder_init(&platform, G_VARIANT_TYPE_VARDICT);
    for (const auto& [variable, key] : {std::pair{"DESKTOP_STARTUP_ID", "desktop-startup-id"},
                                        std::pair{"XDG_ACTIVATION_TOKEN", "activation-token"}}) {
        const char* value = g_getenv(variable);
        if (value && g_utf8_validate(value, -1, nullptr))
            g_variant_builder_add(&platform, "{sv}", key, g_variant_new_string(value));
    }
    g_dbus_connection_call(
        bus.get(), id.c_str(), object_path(id).c_str(), "org.gtk.Actions", "Activate",
        g_variant_new("(sava{sv})", shell::gtk::kSecondLaunchAction, &parameter, &platform),
        nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    const bool sent = g_dbus_connection_flush_sync(bus.get(), nullptr, &raw) != FALSE;
    const GErrorPtr not_sent(raw);
    return sent;
}

} // namespace

int main(int, char** argv) {
    if (hand_over(argv)) return 0;
    const std::string shell = shell_path();
    execv(shell.c_str(), argv);
    std::fprintf(stderr, "cannot start %s: %s\n", shell.c_str(), g_strerror(errno));
    return 1;
}
