/*
 * Answers the dialogs a page opens with GTK dialogs and tells the listener when one goes up and
 * when it is answered. Each script dialog shown gets a Pending, which travels as signal data of
 * its widget: on_response answers and destroys the widget, and on_destroyed answers with cancel if
 * nothing did before, then frees the Pending. Both go through finish, where the done flag lets
 * just the first answer count. Printing takes a path of its own, through a nested loop that this
 * object may not survive.
 */
#include "gtk/page_dialogs.h"

#include <string>
#include <utility>

#include "core/closing.h"
#include "core/log.h"

namespace shell::gtk {
namespace {

constexpr const char* kAccept = "Aceptar";
constexpr const char* kCancel = "Cancelar";
constexpr const char* kPageSays = "Mensaje de la página";

// The topmost ancestor of a view that sits in no window is not a window; the check turns that into
// null, and the dialog then opens without a parent.
GtkWindow* window_of(WebKitWebView* view) {
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

} // namespace

// Outlives the answer by a moment: finish releases the script dialog, but the struct itself is
// freed only in on_destroyed, when its widget goes.
struct PageDialogs::Pending {
    PageDialogs* owner;
    WebKitScriptDialog* dialog; // referenced until answered
    GtkWidget* widget;
    GtkWidget* entry = nullptr; // prompt only
    bool leave_question = false;
    bool done = false;
};

PageDialogs::PageDialogs(WebKitWebView* view, Listener listener)
    : view_(view), listener_(std::move(listener)) {
    g_signal_connect(view_, "script-dialog", G_CALLBACK(on_script_dialog), this);
    g_signal_connect(view_, "print", G_CALLBACK(on_print), this);
}

// The signals go first so no new dialog can start. The listener is emptied before the widget is
// destroyed, because that call runs on_destroyed and finish, which would otherwise call back into
// an owner that is going away.
PageDialogs::~PageDialogs() {
    g_signal_handlers_disconnect_by_data(view_, this);
    listener_ = {};
    // The page hears "cancel" from a dialog it can no longer show.
    if (pending_) gtk_widget_destroy(pending_->widget);
}

gboolean PageDialogs::on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog,
                                       gpointer self) noexcept {
    auto* d = static_cast<PageDialogs*>(self);
    try {
        // One at a time: the page waits on the first, so a second comes from nowhere we know.
        if (d->pending_) {
            // Closed without an answer set, which the page takes as a cancel; the dialog already
            // up is left alone.
            webkit_script_dialog_close(dialog);
            return TRUE;
        }
        const auto type = webkit_script_dialog_get_dialog_type(dialog);
        const bool leave = type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM;
        const auto& q = core::closing::kLeaveQuestion;
        const std::string title(leave ? q.title : kPageSays);
        const std::string text(leave ? q.text : webkit_script_dialog_get_message(dialog));
        // The text goes in through "%s" because a percent sign in a page's message would otherwise
        // be read as a format. The leave question has its title as the main line and its text
        // below; the others show the page's message there.
        GtkWidget* widget = gtk_message_dialog_new(
            window_of(view),
            static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
            leave ? GTK_MESSAGE_WARNING : GTK_MESSAGE_OTHER, GTK_BUTTONS_NONE, "%s",
            leave ? title.c_str() : text.c_str());
        if (leave) {
            gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(widget), "%s",
                                                     text.c_str());
        }
        gtk_window_set_title(GTK_WINDOW(widget), title.c_str());
        // The reference lets the dialog be answered after this handler has returned; until finish
        // closes it, the page's script stays waiting.
        auto* pending = new Pending{d, webkit_script_dialog_ref(dialog), widget};
        pending->leave_question = leave;
        // OK stands for leaving here and for accepting below, so on_response can read one response
        // code for all kinds.
        if (leave) {
            gtk_dialog_add_button(GTK_DIALOG(widget), std::string(q.leave).c_str(),
                                  GTK_RESPONSE_OK);
            gtk_dialog_add_button(GTK_DIALOG(widget), std::string(q.stay).c_str(),
                                  GTK_RESPONSE_CANCEL);
            // Enter keeps the page and the operator's work.
            gtk_dialog_set_default_response(GTK_DIALOG(widget), GTK_RESPONSE_CANCEL);
        } else if (type == WEBKIT_SCRIPT_DIALOG_ALERT) {
            gtk_dialog_add_button(GTK_DIALOG(widget), kAccept, GTK_RESPONSE_OK);
            gtk_dialog_set_default_response(GTK_DIALOG(widget), GTK_RESPONSE_OK);
        } else {
            // Confirm and prompt share these buttons; only the prompt gets an entry as well.
            gtk_dialog_add_button(GTK_DIALOG(widget), kCancel, GTK_RESPONSE_CANCEL);
            gtk_dialog_add_button(GTK_DIALOG(widget), kAccept, GTK_RESPONSE_OK);
            gtk_dialog_set_default_response(GTK_DIALOG(widget), GTK_RESPONSE_OK);
        }
        if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
            pending->entry = gtk_entry_new();
            gtk_entry_set_text(GTK_ENTRY(pending->entry),
                               webkit_script_dialog_prompt_get_default_text(dialog));
            // Enter in the entry then presses the default button, which is the accepting one. The
            // content area owns the entry; pending just borrows the pointer.
            gtk_entry_set_activates_default(GTK_ENTRY(pending->entry), TRUE);
            gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(widget))),
                              pending->entry);
        }
        // From here on the dialog counts as up, and closing it is finish's task; the handler below
        // closes it only while this is still null.
        d->pending_ = pending;
        g_signal_connect(widget, "response", G_CALLBACK(on_response), pending);
        g_signal_connect(widget, "destroy", G_CALLBACK(on_destroyed), pending);
        if (d->listener_.shown) d->listener_.shown(leave);
        gtk_widget_show_all(widget);
        gtk_window_present(GTK_WINDOW(widget));
    } catch (...) {
        core::log_line(core::LogLevel::error, "page dialog failed");
        if (!d->pending_) webkit_script_dialog_close(dialog);
    }
    return TRUE;
}

void PageDialogs::on_response(GtkDialog* widget, gint response, gpointer data) noexcept {
    auto* pending = static_cast<Pending*>(data);
    // Escape and the window's close button arrive as other response codes, so they count as
    // cancel.
    const bool confirmed = response == GTK_RESPONSE_OK;
    // Must come before finish, which closes and releases the dialog, and while the entry still
    // exists. A cancelled prompt sets no text, so the page gets null.
    if (pending->entry && confirmed)
        webkit_script_dialog_prompt_set_text(pending->dialog,
                                             gtk_entry_get_text(GTK_ENTRY(pending->entry)));
    finish(pending, confirmed);
    // Emits "destroy" at once, and on_destroyed frees pending, so nothing may use it after this
    // call.
    gtk_widget_destroy(GTK_WIDGET(widget));
}

// Also when the window goes with its dialog up, or the view before it: the page hears cancel.
void PageDialogs::on_destroyed(GtkWidget*, gpointer data) noexcept {
    auto* pending = static_cast<Pending*>(data);
    finish(pending, false);
    delete pending;
}

void PageDialogs::finish(Pending* pending, bool confirmed) noexcept {
    // On a press of OK, on_response comes first with true and sets done; the destroy that follows
    // comes with false and stops here, so the page keeps its yes and the reference is dropped
    // once.
    if (std::exchange(pending->done, true)) return;
    const auto type = webkit_script_dialog_get_dialog_type(pending->dialog);
    // Only these two carry a yes or no. An alert has nothing to set, and a prompt's answer is its
    // text.
    if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM || type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
        webkit_script_dialog_confirm_set_confirmed(pending->dialog, confirmed);
    webkit_script_dialog_close(pending->dialog);
    webkit_script_dialog_unref(pending->dialog);
    PageDialogs* owner = pending->owner;
    // Cleared before the listener is called, so a new dialog that follows from the answer is not
    // turned away as a second one.
    owner->pending_ = nullptr;
    try {
        if (owner->listener_.closed) owner->listener_.closed(pending->leave_question, confirmed);
    } catch (...) {
        core::log_line(core::LogLevel::error, "page dialog answer failed");
    }
}

// The engine's print dialog runs its own loop until the operator answers; the page waits.
gboolean PageDialogs::on_print(WebKitWebView* view, WebKitPrintOperation* operation,
                               gpointer self) noexcept {
    auto* d = static_cast<PageDialogs*>(self);
    try {
        core::log_line(core::LogLevel::info,
                       "print: the page asks to print; showing the print dialog");
        if (d->listener_.shown) d->listener_.shown(false);
        // The window can be closed while the print dialog's loop runs, and this object with it.
        // The weak copy lives on the stack, so it can be asked afterwards without touching the
        // object.
        const std::weak_ptr<bool> alive = d->alive_;
        const auto answer = webkit_print_operation_run_dialog(operation, window_of(view));
        if (alive.expired()) return TRUE;
        core::log_line(core::LogLevel::info, answer == WEBKIT_PRINT_OPERATION_RESPONSE_PRINT
                                                 ? "print: printing"
                                                 : "print: the operator did not print");
        // Reports true whether or not the operator printed: it says only that the wait is over.
        if (d->listener_.closed) d->listener_.closed(false, true);
    } catch (...) {
        core::log_line(core::LogLevel::error, "print failed");
    }
    // TRUE marks the request as handled, so the engine does not open a print dialog of its own
    // after this one.
    return TRUE;
}

} // namespace shell::gtk
