#include "win32/loader.h"

#include <string>

#include "win32/co_string.h"

namespace shell::win32 {
namespace {

std::wstring beside_executable(const wchar_t* file) {
    std::wstring path(MAX_PATH, L'\0');
    while (true) {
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
    module_.reset(LoadLibraryW(beside_executable(L"WebView2Loader.dll").c_str()));
    if (!module_) return;
    create_ = reinterpret_cast<wv2::CreateEnvironmentWithOptionsFn>(reinterpret_cast<void*>(
        GetProcAddress(module_.get(), "CreateCoreWebView2EnvironmentWithOptions")));
    const auto version =
        reinterpret_cast<wv2::GetAvailableBrowserVersionFn>(reinterpret_cast<void*>(
            GetProcAddress(module_.get(), "GetAvailableCoreWebView2BrowserVersionString")));
    if (!create_ || !version) return;
    CoString text;
    available_ = SUCCEEDED(version(nullptr, text.put())) && text.get() != nullptr;
}

} // namespace shell::win32
