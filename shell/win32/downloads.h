// Downloads stay the runtime's: its download folder, its names that never replace an earlier
// file, and its own download dialog, which tells the operator. The shell adds one log line per
// download when it ends, with the file's name and never its address. UI thread only.
#pragma once

#include "win32/webview2.h"

namespace shell::win32 {

// Watches the web view's downloads. S_OK without watching on a runtime older than the event.
HRESULT watch_downloads(wv2::ICoreWebView2* webview);

} // namespace shell::win32
