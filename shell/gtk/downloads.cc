/*
 * Saves the downloads a web context starts and tells the operator how each ended. A started
 * download gets its own heap state, shared by three signal handlers: the first picks a free path
 * in the folder, the other two show a notice for failure or success. The engine reports an end
 * after a failure too, so the failure handler marks the state and the end handler then stays
 * silent. Handlers are called from C, so exceptions are caught inside them and logged.
 */
#include "gtk/downloads.h"

#include <gtk/gtk.h>
#include <string>

#include "core/downloads.h"
#include "core/log.h"
#include "gtk/gobject_ptr.h"

namespace shell::gtk {
namespace {

constexpr guint kNoticeSeconds = 8;

// Where downloads go: the XDG download folder, or "Descargas" in the home folder when none is
// set (GLib then names the home folder itself, which would scatter files there).
std::string download_folder() {
    const gchar* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    const gchar* home = g_get_home_dir();
    // With a home of /home/u, both a null and /home/u itself fall through to /home/u/Descargas.
    // The string GLib returns stays its own; the result is a copy.
    if (xdg && g_strcmp0(xdg, home) != 0) return xdg;
    const GCharPtr fallback(g_build_filename(home, "Descargas", nullptr));
    return fallback.get();
}

// One per download, passed as the data of its three handlers and freed with the first one's
// closure.
struct Download {
    std::string folder;
    std::string name; // empty until a destination is chosen
    bool failed = false;
};

// Null when the view is gone or sits in no window: GTK then returns the topmost widget it finds,
// which need not be a window, hence the type check.
GtkWindow* window_of(WebKitDownload* download) {
    WebKitWebView* view = webkit_download_get_web_view(download);
    if (!view) return nullptr;
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

// The timer's own reference keeps the pointer valid even if the notice was already destroyed with
// its parent; it is dropped last.
gboolean close_notice(gpointer widget) noexcept {
    gtk_widget_destroy(GTK_WIDGET(widget));
    g_object_unref(widget);
    return G_SOURCE_REMOVE;
}

// A small window over the bottom of the page's window: it takes no focus and asks nothing,
// so the operator goes on working, and it goes by itself.
void show_notice(GtkWindow* parent, const std::string& text) {
    GtkWidget* notice = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* w = GTK_WINDOW(notice);
    gtk_window_set_title(w, text.c_str());
    gtk_window_set_decorated(w, FALSE);
    gtk_window_set_accept_focus(w, FALSE);
    gtk_window_set_focus_on_map(w, FALSE);
    gtk_window_set_skip_taskbar_hint(w, TRUE);
    gtk_window_set_type_hint(w, GDK_WINDOW_TYPE_HINT_NOTIFICATION);
    if (parent) {
        gtk_window_set_transient_for(w, parent);
        gtk_window_set_destroy_with_parent(w, TRUE);
    }
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_widget_set_margin_start(label, 16);
    gtk_widget_set_margin_end(label, 16);
    gtk_widget_set_margin_top(label, 10);
    gtk_widget_set_margin_bottom(label, 10);
    gtk_container_add(GTK_CONTAINER(notice), label);
    if (parent) {
        int x = 0, y = 0, width = 0, height = 0;
        gtk_window_get_position(parent, &x, &y);
        gtk_window_get_size(parent, &width, &height);
        // Shown before it is measured, since the notice's size follows from its label and is
        // needed to place it.
        gtk_widget_show_all(notice);
        int own_width = 0, own_height = 0;
        gtk_window_get_size(w, &own_width, &own_height);
        // Centred, 24 pixels above the bottom edge: a parent at (100, 50) of 1280x800 and a notice
        // of 300x40 give (590, 786).
        gtk_window_move(w, x + (width - own_width) / 2, y + height - own_height - 24);
    } else {
        gtk_widget_show_all(notice);
    }
    // GTK drops a toplevel only when it is destroyed; the timer holds its own reference.
    g_timeout_add_seconds(kNoticeSeconds, close_notice, g_object_ref(notice));
}

void free_download(gpointer data, GClosure*) noexcept { delete static_cast<Download*>(data); }

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) noexcept {
    auto* d = static_cast<Download*>(data);
    try {
        // An existing folder counts as success; the mode applies only to folders made here.
        if (g_mkdir_with_parents(d->folder.c_str(), 0700) != 0) {
            core::log_printf(core::LogLevel::error, "download: cannot make the folder %s",
                             d->folder.c_str());
            webkit_download_cancel(download);
            return TRUE;
        }
        const auto plain = core::plain_download_name(suggested ? suggested : "");
        // The callback answers whether a name is taken; an empty result means no free one was
        // found.
        d->name = core::unique_download_name(plain, [&](std::string_view name) {
            const GCharPtr path(
                g_build_filename(d->folder.c_str(), std::string(name).c_str(), nullptr));
            return g_file_test(path.get(), G_FILE_TEST_EXISTS) != FALSE;
        });
        if (d->name.empty()) {
            // Set before cancelling, which makes the engine emit "failed", so that the notice can
            // name the file.
            d->name = plain;
            core::log_printf(core::LogLevel::error, "download: no free name for %s in %s",
                             plain.c_str(), d->folder.c_str());
            webkit_download_cancel(download);
            return TRUE;
        }
        const GCharPtr path(g_build_filename(d->folder.c_str(), d->name.c_str(), nullptr));
        const GCharPtr uri(g_filename_to_uri(path.get(), nullptr, nullptr));
        // Never over an earlier file, should one appear meanwhile: then it fails instead.
        webkit_download_set_allow_overwrite(download, FALSE);
        webkit_download_set_destination(download, uri.get());
        core::log_printf(core::LogLevel::info, "download: %s into %s", d->name.c_str(),
                         d->folder.c_str());
    } catch (...) {
        core::log_line(core::LogLevel::error, "download failed");
        webkit_download_cancel(download);
    }
    // TRUE ends the signal here, so the engine's default handler does not choose a destination.
    return TRUE;
}

void on_failed(WebKitDownload* download, GError* error, gpointer data) noexcept {
    auto* d = static_cast<Download*>(data);
    // Set outside the try block, so a notice that throws still keeps the end handler from
    // announcing success.
    d->failed = true;
    try {
        const std::string name = d->name.empty() ? "el archivo" : d->name;
        core::log_printf(core::LogLevel::warning, "download: %s failed: %s", name.c_str(),
                         error && error->message ? error->message : "no reason given");
        show_notice(window_of(download), core::download_failed_notice(name));
    } catch (...) {
        core::log_line(core::LogLevel::error, "download notice failed");
    }
}

void on_finished(WebKitDownload* download, gpointer data) noexcept {
    auto* d = static_cast<Download*>(data);
    if (d->failed) return; // the engine reports the end of a failed download too
    try {
        const GCharPtr folder(g_path_get_basename(d->folder.c_str()));
        core::log_printf(core::LogLevel::info, "download: %s done", d->name.c_str());
        show_notice(window_of(download), core::download_done_notice(d->name, folder.get()));
    } catch (...) {
        core::log_line(core::LogLevel::error, "download notice failed");
    }
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) noexcept {
    try {
        auto* d = new Download{download_folder(), {}, false};
        // Only this connection carries the free function: the three share one state, and a second
        // would delete it twice.
        g_signal_connect_data(download, "decide-destination", G_CALLBACK(on_decide_destination), d,
                              free_download, GConnectFlags(0));
        g_signal_connect(download, "failed", G_CALLBACK(on_failed), d);
        g_signal_connect(download, "finished", G_CALLBACK(on_finished), d);
    } catch (...) {
        core::log_line(core::LogLevel::error, "download failed");
        webkit_download_cancel(download);
    }
}

} // namespace

// Call once per context: each call connects another handler, and a download would then get two
// states and two notices.
void handle_downloads(WebKitWebContext* context) {
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

} // namespace shell::gtk
