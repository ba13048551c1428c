/*
 * Copies GLib's messages to the shell's log file beside the error stream, and records which
 * program and engine a run uses. open_log installs the process-wide writer and then names the
 * folder; log_start is a separate call. From the first open_log on, GLib hands each structured
 * message to write_glib_message, which lets GLib print it and then passes it to core's log with
 * the severity that level_of picks.
 */
#include "gtk/log.h"

#include <cstring>
#include <filesystem>
#include <glib.h>
#include <memory>
#include <string>
#include <webkit2/webkit2.h>

#include "core/addresses.h"
#include "core/log.h"

namespace shell::gtk {
namespace {

struct GFree {
    void operator()(gchar* p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

// The flags may hold the fatal or recursion bit beside the level, so bits are tested instead of
// comparing whole values. Message, info and debug levels all end as info.
core::LogLevel level_of(GLogLevelFlags level) {
    if (level & G_LOG_LEVEL_ERROR) return core::LogLevel::fatal;
    if (level & G_LOG_LEVEL_CRITICAL) return core::LogLevel::error;
    if (level & G_LOG_LEVEL_WARNING) return core::LogLevel::warning;
    return core::LogLevel::info;
}

// GLib writes its messages to the error stream as it always does; the file gets the ones the
// stream showed.
GLogWriterOutput write_glib_message(GLogLevelFlags level, const GLogField* fields, gsize count,
                                    gpointer) noexcept {
    const GLogWriterOutput written = g_log_writer_default(level, fields, count, nullptr);
    try {
        const char* domain = nullptr;
        std::string message;
        for (gsize i = 0; i < count; ++i) {
            const auto* value = static_cast<const char*>(fields[i].value);
            if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0) {
                domain = value;
            } else if (std::strcmp(fields[i].key, "MESSAGE") == 0 && value) {
                // A negative length marks a NUL-terminated value. Otherwise exactly that many
                // bytes are copied, since such a value need not end in a NUL.
                message = fields[i].length < 0
                              ? std::string(value)
                              : std::string(value, static_cast<std::size_t>(fields[i].length));
            }
        }
        // Asks GLib's own filter, so debug output hidden from the stream stays out of the file
        // too. Domain "Gtk" and message "no theme" give "Gtk: no theme".
        if (!g_log_writer_default_would_drop(level, domain))
            core::log_to_file(level_of(level),
                              domain ? std::string(domain) + ": " + message : message);
    } catch (...) {
        // The stream has it already.
    }
    return written;
}

} // namespace

void open_log(const Context& context) {
    // GLib accepts a writer function once per process; the static initialiser keeps a second
    // open_log from setting it again.
    static const bool writer_set = [] {
        g_log_set_writer_func(write_glib_message, nullptr, nullptr);
        return true;
    }();
    (void)writer_set;
    // An identifier that could climb out of the base folder means no file rather than a file
    // somewhere else.
    const auto folder = log_folder(context.config.identifier);
    if (!folder) {
        core::log_line(core::LogLevel::warning, folder.error().message + "; no log file");
        return;
    }
    core::set_log_folder(*folder);
}

void log_start(const Context& context) {
    GCharPtr os(g_get_os_info(G_OS_INFO_KEY_PRETTY_NAME));
    // Without a name from the system the platform is plain "Linux"; with one, the name follows in
    // parentheses.
    const std::string platform = os ? std::string("Linux (") + os.get() + ")" : "Linux";
    const std::string engine = std::to_string(webkit_get_major_version()) + "." +
                               std::to_string(webkit_get_minor_version()) + "." +
                               std::to_string(webkit_get_micro_version());
    core::log_start({.program = context.config.product_name,
                     .version = context.config.version,
                     .platform = platform,
                     .engine = "WebKitGTK",
                     .engine_version = engine});
}

} // namespace shell::gtk
