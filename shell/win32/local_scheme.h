// The local content origin on WebView2: http://<kLocalHost>/<path>, caught by a resource filter
// and answered from the embedded assets by the core's serve_local.
#pragma once

#include "shell/context.h"
#include "win32/com_ptr.h"
#include "win32/webview2.h"

namespace shell::win32 {

// The two halves of the origin on a web view, each returning the runtime's answer: the filter
// that sends its requests to us, and the handler that answers them with responses made by
// environment. context must outlive the web view's controller.
HRESULT add_local_filter(wv2::ICoreWebView2* webview);
HRESULT add_local_handler(wv2::ICoreWebView2* webview,
                          ComPtr<wv2::ICoreWebView2Environment> environment,
                          const Context& context);

} // namespace shell::win32
