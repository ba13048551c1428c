// The dialogs a page waits on: alert, confirm, prompt, the leave question of its beforeunload
// handler, and printing. The shell shows its own message dialogs in the interface's language,
// owned by the page's window and run without a loop of their own; printing uses the engine's
// print dialog. Whoever owns the view hears when one is up and when it is answered (recovery
// pauses its hang wait meanwhile; closing hears the leave question's answer). Main thread only.
#pragma once

#include <functional>
#include <gtk/gtk.h>
#include <memory>
#include <webkit2/webkit2.h>

namespace shell::gtk {

class PageDialogs {
public:
    struct Listener {
        std::function<void(bool leave_question)> shown;
        // For the leave question: whether the operator chose to leave; true for the others.
        std::function<void(bool leave_question, bool confirmed)> closed;
    };

    // The view must outlive this object or be destroyed first.
    PageDialogs(WebKitWebView* view, Listener listener);
    ~PageDialogs();
    PageDialogs(const PageDialogs&) = delete;
    PageDialogs& operator=(const PageDialogs&) = delete;

private:
    struct Pending;
    static gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog,
                                     gpointer self) noexcept;
    static gboolean on_print(WebKitWebView* view, WebKitPrintOperation* operation,
                             gpointer self) noexcept;
    static void on_response(GtkDialog* widget, gint response, gpointer pending) noexcept;
    static void on_destroyed(GtkWidget*, gpointer pending) noexcept;
    static void finish(Pending* pending, bool confirmed) noexcept;

    WebKitWebView* view_;
    Listener listener_;
    Pending* pending_ = nullptr; // the script dialog up, if any
    // Whether this object still exists after the print dialog's own loop.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace shell::gtk
