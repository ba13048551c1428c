// The WebView2 loader, loaded at run time from beside the executable so that the loader's own
// environment-variable and policy overrides keep working. The shell reads none of them.
#pragma once

#include <windows.h>

#include <string>

#include "win32/handle.h"
#include "win32/webview2.h"

namespace shell::win32 {

class Loader {
public:
    Loader() = default;
    Loader(const Loader&) = delete;
    Loader& operator=(const Loader&) = delete;

    // Loads the DLL and asks it once for an installed runtime (no browser folder). A missing
    // DLL or export counts as a missing runtime.
    void load_and_check();

    bool runtime_available() const { return available_; }
    // Why the runtime is not available: the loader beside the executable missing or unusable
    // (installing the runtime does not help then), or no runtime installed.
    const std::string& problem() const { return problem_; }
    // The runtime's version as the loader reported it; empty when none was found.
    const std::wstring& version() const { return version_; }
    wv2::CreateEnvironmentWithOptionsFn create_environment() const { return create_; }

private:
    UniqueModule module_;
    wv2::CreateEnvironmentWithOptionsFn create_ = nullptr;
    bool available_ = false;
    std::string problem_;
    std::wstring version_;
};

} // namespace shell::win32
