// The hand-over of a later launch, both ends. GIO only: the launcher links this file alone.
#include "gtk/hand_over.h"

#include <cstdint>
#include <string_view>
#include <utility>

#include "core/log.h"
#include "core/second_launch.h"
#include "gtk/bus_probe.h"
#include "gtk/gobject_ptr.h"
#include "gtk/log.h"
#include "shell/hand_over.h"

namespace shell {
namespace {

// GApplication's object path for an identifier.
std::string object_path(std::string_view id) {
    std::string path = "/";
    for (const char c : id)
        path += c == '.' ? '/' : c == '-' ? '_' : c;
    return path;
}

// The process that owns `name` on the bus, or 0 when the bus does not say.
std::uint64_t owner_pid(GDBusConnection* bus, const char* name) {
    GError* raw = nullptr;
    const gtk::GVariantPtr pid(g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetConnectionUnixProcessID", g_variant_new("(s)", name), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, gtk::kBusAnswerLimitMs, nullptr, &raw));
    const gtk::GErrorPtr unknown(raw);
    guint32 value = 0;
    if (pid) g_variant_get(pid.get(), "(u)", &value);
    return value;
}

} // namespace

Result<bool> hand_over_to_running_instance(std::string_view identifier,
                                           const std::vector<std::string>& args) {
    return gtk::hand_over(identifier, args, core::kHandOverTimeLimit);
}

namespace gtk {

Result<bool> hand_over(std::string_view identifier, const std::vector<std::string>& args,
                       std::chrono::milliseconds limit) {
    const std::string id(identifier);
    if (!g_application_id_is_valid(id.c_str())) return false;
    // GDBus waits for a silent bus without a limit; the shell, started next, says so.
    const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address && probe_session_bus(address, kBusAnswerLimitMs) != BusAnswer::answers)
        return false;
    GError* raw = nullptr;
    auto bus =
        GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    const GErrorPtr no_bus(raw);
    if (!bus) return false;

    const GVariantPtr owned(g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", id.c_str()), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, kBusAnswerLimitMs, nullptr, &raw));
    const GErrorPtr no_answer(raw);
    gboolean has_owner = FALSE;
    if (owned) g_variant_get(owned.get(), "(b)", &has_owner);
    if (!has_owner) return false;

    // The message GApplication sends to activate an action of a remote instance, with the
    // start-up tokens GTK would add, so the first instance may take the focus.
    const GCharPtr cwd(g_get_current_dir());
    GVariantBuilder parameter;
    g_variant_builder_init(&parameter, G_VARIANT_TYPE("av"));
    g_variant_builder_add(&parameter, "v", hand_over_parameter(cwd.get(), args));
    GVariantBuilder platform;
    g_variant_builder_init(&platform, G_VARIANT_TYPE_VARDICT);
    for (const auto& [variable, key] : {std::pair{"DESKTOP_STARTUP_ID", "desktop-startup-id"},
                                        std::pair{"XDG_ACTIVATION_TOKEN", "activation-token"}}) {
        const char* value = g_getenv(variable);
        if (value && g_utf8_validate(value, -1, nullptr))
            g_variant_builder_add(&platform, "{sv}", key, g_variant_new_string(value));
    }
    // The instance's own answer, which comes once its main loop has run the action: at once
    // from one that is alive, even while it shows a dialog. Past the limit it is taken as hung
    // and the launch ends, saying so; the message stays with it, so one that was only slow
    // still comes forward. One that went away before answering leaves the launch to the shell.
    const GVariantPtr answered(g_dbus_connection_call_sync(
        bus.get(), id.c_str(), object_path(id).c_str(), "org.gtk.Actions", "Activate",
        g_variant_new("(sava{sv})", kSecondLaunchAction, &parameter, &platform), nullptr,
        G_DBUS_CALL_FLAGS_NONE, static_cast<int>(limit.count()), nullptr, &raw));
    const GErrorPtr error(raw);
    if (answered) return true;
    if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
        // Into the shell's own file: the launcher has named none yet.
        if (const auto folder = log_folder(id)) core::set_log_folder(*folder);
        core::log_line(core::LogLevel::warning,
                       core::hand_over_not_taken_line(owner_pid(bus.get(), id.c_str()), limit,
                                                      error->message));
        return true;
    }
    for (const auto gone :
         {G_DBUS_ERROR_NO_REPLY, G_DBUS_ERROR_SERVICE_UNKNOWN, G_DBUS_ERROR_NAME_HAS_NO_OWNER})
        if (g_error_matches(error.get(), G_DBUS_ERROR, gone)) return false;
    return make_error("single-instance", std::string("cannot hand over to the first instance: ") +
                                             (error ? error->message : "unknown error"));
}

GVariant* hand_over_parameter(const char* cwd, const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    argv.reserve(args.size() + 1);
    for (const auto& a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    // Byte strings: neither the folder nor the arguments need be UTF-8.
    return g_variant_new("(^ay^aay)", cwd, argv.data());
}

core::SecondLaunch read_hand_over(GVariant* parameter) {
    if (!parameter || !g_variant_is_of_type(parameter, G_VARIANT_TYPE(kSecondLaunchType)))
        return {{}, {}, "second launch: the hand-over is not of its type; ignored"};
    const auto bytes = [](GVariant* value) {
        gsize size = 0;
        const auto* data =
            static_cast<const char*>(g_variant_get_fixed_array(value, &size, sizeof(char)));
        return data ? std::string_view(data, size) : std::string_view();
    };
    const GVariantPtr cwd(g_variant_get_child_value(parameter, 0));
    const GVariantPtr list(g_variant_get_child_value(parameter, 1));
    std::vector<GVariantPtr> children;
    std::vector<std::string_view> args;
    for (gsize i = 0, n = g_variant_n_children(list.get()); i < n; ++i) {
        children.emplace_back(g_variant_get_child_value(list.get(), i));
        args.push_back(bytes(children.back().get()));
    }
    return core::second_launch_from_bytes(bytes(cwd.get()), args);
}

} // namespace gtk
} // namespace shell
