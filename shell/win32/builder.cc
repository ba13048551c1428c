#include "shell/builder.h"

#include <windows.h>

#include <objbase.h>

#include "win32/app.h"
#include "win32/dialogs.h"
#include "win32/log.h"

namespace shell {

Result<void> Builder::run(Context context) {
    win32::open_log(context);
    // The web view needs a single-threaded apartment on the UI thread, entered before anything
    // touches COM.
    if (const HRESULT hr =
            CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        FAILED(hr)) {
        auto error = make_error("com", "CoInitializeEx failed with HRESULT " + std::to_string(hr));
        win32::show_error_dialog(error.message);
        return error;
    }

    // Heap-allocated and never freed on the normal path: the process ends inside run.
    auto* app = new win32::Win32ShellApp(std::move(context), std::move(parts_));
    if (auto built = app->initialize_plugins(); !built) {
        delete app;
        // The program has no console: the operator sees the failure here or not at all.
        win32::show_error_dialog(built.error().message);
        CoUninitialize();
        return built.error();
    }
    app->run();
}

} // namespace shell
