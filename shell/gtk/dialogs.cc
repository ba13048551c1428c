#include "gtk/dialogs.h"

#include <string>
#include <utility>

#include "core/log.h"

namespace shell::gtk {
namespace {

// Positive, because GTK's predefined response codes are negative.
enum Response : gint { kWait = 1, kGoHome = 2 };

} // namespace

void HungPageDialog::show(GtkWindow* parent, OnAnswer on_answer) {
    close();
    const HungPageTexts& q = texts_;
    dialog_ = gtk_message_dialog_new(
        parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s", q.title.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog_), "%s", q.text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog_), q.title.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog_), q.go_home.c_str(), kGoHome);
    gtk_dialog_add_button(GTK_DIALOG(dialog_), q.wait.c_str(), kWait);
    // Enter keeps the page: leaving it loses what the operator has not saved.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog_), kWait);
    on_answer_ = std::move(on_answer);
    g_signal_connect(dialog_, "response", G_CALLBACK(on_response), this);
    // GTK destroys it with the window, which may happen before we close it.
    g_signal_connect(dialog_, "destroy", G_CALLBACK(on_destroyed), this);
    gtk_window_present(GTK_WINDOW(dialog_));
}

void HungPageDialog::close() {
    on_answer_ = nullptr;
    if (!dialog_) return;
    g_signal_handlers_disconnect_by_data(dialog_, this);
    // dialog_ is already null when the destruction starts, so code that runs during it finds no
    // dialog to close.
    gtk_widget_destroy(std::exchange(dialog_, nullptr));
}

void HungPageDialog::on_destroyed(GtkWidget*, gpointer self) noexcept {
    auto* d = static_cast<HungPageDialog*>(self);
    d->dialog_ = nullptr;
    d->on_answer_ = nullptr;
}

// Also for the window manager's close and Escape (GTK_RESPONSE_DELETE_EVENT): that is waiting.
void HungPageDialog::on_response(GtkDialog*, gint response, gpointer self) noexcept {
    auto* d = static_cast<HungPageDialog*>(self);
    // Taken out before close(), which clears on_answer_. The callback then runs from a local
    // variable and d is not touched afterwards, so it may call show() again.
    auto on_answer = std::exchange(d->on_answer_, nullptr);
    d->close();
    if (!on_answer) return;
    try {
        on_answer(response == kGoHome ? Answer::go_home : Answer::wait);
    } catch (...) {
        // The handler is noexcept and called from C code, so an exception has to stop here.
        core::log_line(core::LogLevel::error, "recovery: the answer to the question failed");
    }
}

} // namespace shell::gtk
