// The dialogs the shell shows over its window. Main thread only.
#pragma once

#include <functional>
#include <gtk/gtk.h>
#include <utility>

#include "shell/config.h"

namespace shell::gtk {

// The question about a page that stopped answering, in the application's words: a message
// dialog transient for and modal to the window, run without a loop of its own so the engine's
// signals keep arriving while it is up. Closing it without choosing is waiting.
class HungPageDialog {
public:
    enum class Answer { wait, go_home };
    using OnAnswer = std::function<void(Answer)>;

    explicit HungPageDialog(HungPageTexts texts) : texts_(std::move(texts)) {}
    ~HungPageDialog() { close(); }
    HungPageDialog(const HungPageDialog&) = delete;
    HungPageDialog& operator=(const HungPageDialog&) = delete;

    // Replaces a dialog that is up. on_answer runs once, after the dialog is gone.
    void show(GtkWindow* parent, OnAnswer on_answer);
    // Takes the dialog down without an answer.
    void close();

private:
    static void on_response(GtkDialog* dialog, gint response, gpointer self) noexcept;
    static void on_destroyed(GtkWidget* dialog, gpointer self) noexcept;

    HungPageTexts texts_;
    GtkWidget* dialog_ = nullptr; // a toplevel: GTK holds it until it is destroyed
    OnAnswer on_answer_;
};

} // namespace shell::gtk
