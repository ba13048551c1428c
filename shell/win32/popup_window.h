// The windows a page opens (window.open, a target="_blank" link, the context menu's "open in new
// window") as windows of the shell: each is owned by the window whose page asked, so it stays
// over it and ends with it, and holds a web view of the same environment, handed to the runtime
// with put_NewWindow so the opener's script can write into it, print it and close it. It gets the
// global-interface scripts and the page-call handler (every call refused as in the main view),
// and the page-load hook under a label of its own ("<opener>-popup"), from which the application
// tells it from a configured window. Its title follows its page;
// window.close(), its close box, a dead web view and its owner's end close it. UI thread only.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/config.h"
#include "win32/com_ptr.h"
#include "win32/webview2.h"

namespace shell::win32 {

class Win32ShellApp;
class PopupWindow;

// The windows the pages of one top-level window opened.
class PopupWindows {
public:
    PopupWindows(Win32ShellApp& app, const WindowConfig& opener);
    ~PopupWindows();
    PopupWindows(const PopupWindows&) = delete;
    PopupWindows& operator=(const PopupWindows&) = delete;

    // Answers webview's new-window requests with windows owned by owner, whose web views come
    // from environment. Returns the runtime's answer to the registration.
    HRESULT attach(wv2::ICoreWebView2* webview, HWND owner,
                   const ComPtr<wv2::ICoreWebView2Environment>& environment);
    // Closes every window and its web view.
    void close_all();
    // The windows still open.
    std::size_t open_count() const;

private:
    void open(HWND owner, const ComPtr<wv2::ICoreWebView2Environment>& environment,
              wv2::ICoreWebView2NewWindowRequestedEventArgs* args);

    Win32ShellApp& app_;
    WindowConfig config_; // the opener's, under a label of its own
    std::vector<std::shared_ptr<PopupWindow>> windows_;
};

} // namespace shell::win32
