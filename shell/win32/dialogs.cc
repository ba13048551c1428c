/*
 * Builds the shell's task dialogs in two layers. The two start-up dialogs fill in their content
 * and flags and leave the shared "Error" look to show_task_dialog, while HungPageQuestion sets up
 * its own buttons and owner. Both end in run_task_dialog, which finds the system function and
 * blocks until the dialog is gone. For the hung page, ask(), close() and the callback share
 * dialog_ and closing_, so a takedown works whether or not the dialog has its window yet.
 */
#include "win32/dialogs.h"

#include <windows.h>

#include <commctrl.h>
#include <cwchar>
#include <shellapi.h>
#include <string>
#include <utility>

#include "win32/handle.h"
#include "win32/text.h"

namespace shell::win32 {
namespace {

// A macro rather than a constant, so that the literal can be joined into kContent at compile time,
// once as the link target and once as its visible text.
#define ZV_DOWNLOAD_URL L"https://developer.microsoft.com/microsoft-edge/webview2/"

constexpr const wchar_t* kContent =
    L"Could not find the WebView2 Runtime.\n"
    L"\n"
    L"Make sure it is installed or download it from <A "
    L"HREF=\"" ZV_DOWNLOAD_URL L"\">" ZV_DOWNLOAD_URL L"</A>\n"
    L"\n"
    L"You may have it installed on another user account, but it is not available for this one.\n";

// For a clicked link, lparam points to the text of its HREF. Other notifications fall through to
// S_OK.
HRESULT CALLBACK on_dialog_event(HWND, UINT message, WPARAM, LPARAM lparam, LONG_PTR) noexcept {
    if (message == TDN_HYPERLINK_CLICKED && lparam) {
        const auto* href = reinterpret_cast<const wchar_t*>(lparam);
        // Only web links are handed to the shell; the dialog stays open.
        if (std::wcsncmp(href, L"https://", 8) == 0)
            ShellExecuteW(nullptr, nullptr, href, nullptr, nullptr, SW_SHOWNORMAL);
    }
    return S_OK;
}

using TaskDialogIndirectFn = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

// Blocks while the dialog is up, so comctl stays loaded until the call has returned. On failure
// the result is a failed HRESULT and button may be left as the caller set it.
HRESULT run_task_dialog(TASKDIALOGCONFIG& config, int& button) {
    // Looked up at run time: the function exists only in common controls 6, and a static
    // import would stop the program from loading at all where version 6 is not activated.
    const UniqueModule comctl(LoadLibraryW(L"comctl32.dll"));
    if (!comctl) return HRESULT_FROM_WIN32(GetLastError());
    const auto task_dialog = reinterpret_cast<TaskDialogIndirectFn>(
        reinterpret_cast<void*>(GetProcAddress(comctl.get(), "TaskDialogIndirect")));
    if (!task_dialog) return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    config.cbSize = sizeof config;
    return task_dialog(&config, &button, nullptr, nullptr);
}

void show_task_dialog(TASKDIALOGCONFIG& config) {
    config.hwndParent = nullptr;
    config.dwCommonButtons = TDCBF_OK_BUTTON;
    config.pszWindowTitle = L"Error";
    config.pszMainIcon = TD_ERROR_ICON;
    int button = 0;
    (void)run_task_dialog(config, button);
}

// The ids stay clear of the system's own, such as IDCANCEL (2), which Escape and the close box
// report.
constexpr int kWaitButton = 100;
constexpr int kGoHomeButton = 101;

} // namespace

void show_missing_runtime_dialog() {
    TASKDIALOGCONFIG config = {};
    config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
    config.pszContent = kContent;
    config.pfCallback = on_dialog_event;
    show_task_dialog(config);
}

void show_error_dialog(std::string_view text) {
    // The configuration only points at this text, so the string has to live until the dialog has
    // closed.
    const std::wstring content = widen(text);
    TASKDIALOGCONFIG config = {};
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
    config.pszContent = content.c_str();
    show_task_dialog(config);
}

HungPageQuestion::Outcome HungPageQuestion::ask(HWND owner) {
    const HungPageTexts& q = texts_;
    const std::wstring title = widen(q.title), text = widen(q.text), wait = widen(q.wait),
                       go_home = widen(q.go_home);
    const TASKDIALOG_BUTTON buttons[] = {{kGoHomeButton, go_home.c_str()},
                                         {kWaitButton, wait.c_str()}};
    TASKDIALOGCONFIG config = {};
    config.hwndParent = owner;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
    config.pszWindowTitle = title.c_str();
    config.pszMainIcon = TD_WARNING_ICON;
    config.pszMainInstruction = title.c_str();
    config.pszContent = text.c_str();
    config.cButtons = 2;
    config.pButtons = buttons;
    // Enter keeps the page: leaving it loses what the operator has not saved.
    config.nDefaultButton = kWaitButton;
    config.pfCallback = on_event;
    config.lpCallbackData = reinterpret_cast<LONG_PTR>(this);
    closing_ = false;
    int button = 0;
    const HRESULT hr = run_task_dialog(config, button);
    // Cleared here as well, so that no window handle outlasts the call whatever notifications
    // arrived.
    dialog_ = nullptr;
    // Tested before the button, because close() works by clicking kWaitButton: the result would be
    // 100 and read as the operator's choice to wait. The exchange also resets the flag for the
    // next question.
    if (std::exchange(closing_, false)) return Outcome::closed;
    if (FAILED(hr)) return Outcome::failed;
    // Only 101 leaves the page. Escape gives IDCANCEL (2), which therefore counts as waiting.
    return button == kGoHomeButton ? Outcome::go_home : Outcome::wait;
}

void HungPageQuestion::close() {
    closing_ = true;
    // Posted: the caller may be a runtime callback that the dialog's own loop dispatched.
    if (dialog_) PostMessageW(dialog_, TDM_CLICK_BUTTON, kWaitButton, 0);
}

HRESULT CALLBACK HungPageQuestion::on_event(HWND dialog, UINT message, WPARAM, LPARAM,
                                            LONG_PTR self) noexcept {
    auto* q = reinterpret_cast<HungPageQuestion*>(self);
    if (message == TDN_CREATED) {
        q->dialog_ = dialog;
        // close() came before the dialog had a window.
        if (q->closing_) PostMessageW(dialog, TDM_CLICK_BUTTON, kWaitButton, 0);
    } else if (message == TDN_DESTROYED) {
        q->dialog_ = nullptr;
    }
    return S_OK;
}

} // namespace shell::win32
