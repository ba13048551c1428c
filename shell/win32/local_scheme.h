// The local content origin on WebView2: http://<kLocalHost>/<path>, caught by a resource filter
// and answered from the embedded assets by the core's serve_local.
#pragma once

#include "shell/context.h"
#include "shell/result.h"
#include "win32/com_ptr.h"
#include "win32/webview2.h"

namespace shell::win32 {

// Adds the filter and the handler to webview; responses are made by environment. context must
// outlive the web view's controller.
Result<void> register_local_scheme(wv2::ICoreWebView2* webview,
                                   ComPtr<wv2::ICoreWebView2Environment> environment,
                                   const Context& context);

} // namespace shell::win32
