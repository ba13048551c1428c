#include "win32/dialogs.h"

#include <windows.h>

#include <commctrl.h>
#include <cwchar>
#include <shellapi.h>
#include <string>

#include "win32/handle.h"
#include "win32/text.h"

namespace shell::win32 {
namespace {

#define ZV_DOWNLOAD_URL L"https://developer.microsoft.com/microsoft-edge/webview2/"

constexpr const wchar_t* kContent =
    L"Could not find the WebView2 Runtime.\n"
    L"\n"
    L"Make sure it is installed or download it from <A "
    L"HREF=\"" ZV_DOWNLOAD_URL L"\">" ZV_DOWNLOAD_URL L"</A>\n"
    L"\n"
    L"You may have it installed on another user account, but it is not available for this one.\n";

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

void show_task_dialog(TASKDIALOGCONFIG& config) {
    // Looked up at run time: the function exists only in common controls 6, and a static
    // import would stop the program from loading at all where version 6 is not activated.
    const UniqueModule comctl(LoadLibraryW(L"comctl32.dll"));
    if (!comctl) return;
    const auto task_dialog = reinterpret_cast<TaskDialogIndirectFn>(
        reinterpret_cast<void*>(GetProcAddress(comctl.get(), "TaskDialogIndirect")));
    if (task_dialog) {
        config.cbSize = sizeof config;
        config.hwndParent = nullptr;
        config.dwCommonButtons = TDCBF_OK_BUTTON;
        config.pszWindowTitle = L"Error";
        config.pszMainIcon = TD_ERROR_ICON;
        int button = 0;
        (void)task_dialog(&config, &button, nullptr, nullptr);
    }
}

} // namespace

void show_missing_runtime_dialog() {
    TASKDIALOGCONFIG config = {};
    config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
    config.pszContent = kContent;
    config.pfCallback = on_dialog_event;
    show_task_dialog(config);
}

void show_error_dialog(std::string_view text) {
    const std::wstring content = widen(text);
    TASKDIALOGCONFIG config = {};
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
    config.pszContent = content.c_str();
    show_task_dialog(config);
}

} // namespace shell::win32
