// The scripts that build the global script interface in pages (main frame, before any page
// script runs), in injection order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace shell::core {

// Name of the global object pages reach the shell through.
inline constexpr std::string_view kGlobalObjectName = "__ZV_SHELL__";

// Name of the channel the interface posts its messages on (WebKitGTK script message handler
// name; on WebView2 the messages go through chrome.webview.postMessage).
inline constexpr std::string_view kCallChannel = "zvShellIpc";

// window_label/webview_label describe the web view the scripts are injected into.
std::vector<std::string> global_interface_scripts(std::string_view window_label,
                                                  std::string_view webview_label);

} // namespace shell::core
