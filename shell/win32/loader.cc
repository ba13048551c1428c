/*
 * Loads the loader DLL, takes two exports from it and asks one of them for an installed runtime.
 * Each failure leaves a text in problem_ and runtime_available() false. Test that before using
 * create_environment(), which can be set even though no runtime was found.
 */
#include "win32/loader.h"

#include <string>

#include "win32/co_string.h"
#include "win32/text.h"

namespace shell::win32 {
namespace {

std::wstring beside_executable(const wchar_t* file) {
    std::wstring path(MAX_PATH, L'\0');
    while (true) {
        // When the buffer is too small the call returns the buffer's size, so n equal to
        // path.size() means truncated: 260 characters grow to 520, then 1040.
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return file;
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    const auto slash = path.find_last_of(L"\\/");
    path.resize(slash == std::wstring::npos ? 0 : slash + 1);
    return path + file;
}

} // namespace

void Loader::load_and_check() {
    // A full path: never pick up a loader from the working directory or the search path.
    const std::wstring path = beside_executable(L"WebView2Loader.dll");
    HMODULE module = LoadLibraryW(path.c_str());
    // Read at once, before another call can overwrite the thread's last error.
    const DWORD error = GetLastError();
    module_.reset(module);
    if (!module_) {
        problem_ = "WebView2Loader.dll could not be loaded from " + narrow(path) + ": " +
                   win32_error_text(error);
        return;
    }
    create_ = reinterpret_cast<wv2::CreateEnvironmentWithOptionsFn>(reinterpret_cast<void*>(
        GetProcAddress(module_.get(), "CreateCoreWebView2EnvironmentWithOptions")));
    const auto version =
        reinterpret_cast<wv2::GetAvailableBrowserVersionFn>(reinterpret_cast<void*>(
            GetProcAddress(module_.get(), "GetAvailableCoreWebView2BrowserVersionString")));
    if (!create_ || !version) {
        problem_ = "WebView2Loader.dll at " + narrow(path) + " lacks the loader's functions";
        return;
    }
    CoString text;
    const HRESULT hr = version(nullptr, text.put());
    // Success without a text still counts as no runtime.
    available_ = SUCCEEDED(hr) && text.get() != nullptr;
    if (available_)
        version_ = text.str();
    else
        problem_ = "the WebView2 runtime is not installed: " +
                   (FAILED(hr) ? hresult_text(hr) : std::string("no version reported"));
}

} // namespace shell::win32
