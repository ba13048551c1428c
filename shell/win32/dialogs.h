// The task dialogs the shell shows: when it cannot start (the program has no console, so an
// error only on the error stream would look like nothing happening), and the question about a
// page that stopped answering.
#pragma once

#include <windows.h>

#include <string_view>
#include <utility>

#include "shell/config.h"

namespace shell::win32 {

// The "Error" task dialog for a missing WebView2 runtime. Returns when it is closed; a dialog
// that cannot be shown is ignored.
void show_missing_runtime_dialog();

// An "Error" task dialog with text, for a start-up failure. Returns when it is closed.
void show_error_dialog(std::string_view text);

// The question about a hung page, in the application's words: a task dialog owned by the frame
// window and modal to it. Its loop keeps dispatching the thread's messages, the
// runtime's callbacks among them, so close() can take it down while ask() waits. UI thread only.
class HungPageQuestion {
public:
    enum class Outcome { wait, go_home, closed, failed };

    explicit HungPageQuestion(HungPageTexts texts) : texts_(std::move(texts)) {}

    // Returns once the dialog is gone: the operator's choice (Escape or the close box is
    // waiting), closed when close() took it down, failed when it could not be shown. Never
    // from within a runtime callback, which must not run a loop of its own.
    Outcome ask(HWND owner);
    // Takes down the dialog ask() shows or is about to show.
    void close();

private:
    static HRESULT CALLBACK on_event(HWND dialog, UINT message, WPARAM, LPARAM,
                                     LONG_PTR self) noexcept;

    HungPageTexts texts_;
    HWND dialog_ = nullptr;
    bool closing_ = false;
};

} // namespace shell::win32
