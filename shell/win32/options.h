// The environment options object handed to the runtime: our own implementation of every
// options interface version, answering QueryInterface for each, SDK defaults where we set
// nothing.
#pragma once

#include <string>

#include "win32/com_ptr.h"
#include "win32/webview2.h"

namespace shell::win32 {

inline constexpr const wchar_t* kTargetBrowserVersion = L"137.0.3296.44";

// Empty strings are reported as unset (NULL).
ComPtr<wv2::ICoreWebView2EnvironmentOptions> make_environment_options(std::wstring browser_args,
                                                                      std::wstring language,
                                                                      std::wstring target_version);

// The Windows user's display language as a locale name (neutral names allowed); empty when
// the system cannot name it.
std::wstring user_ui_language();

} // namespace shell::win32
