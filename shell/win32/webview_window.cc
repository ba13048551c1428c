#include "win32/webview_window.h"

#include <windows.h>

#include <filesystem>
#include <shlobj.h>
#include <system_error>
#include <utility>
#include <vector>

#include "core/addresses.h"
#include "core/browser_args.h"
#include "core/log.h"
#include "core/navigation.h"
#include "win32/app.h"
#include "win32/co_string.h"
#include "win32/dialogs.h"
#include "win32/downloads.h"
#include "win32/handlers.h"
#include "win32/local_scheme.h"
#include "win32/options.h"
#include "win32/text.h"

namespace shell::win32 {
namespace {

constexpr const wchar_t* kFrameClass = L"ZvShellWindow";
constexpr const wchar_t* kHostClass = L"ZvShellWebviewHost";
constexpr UINT_PTR kBrowserExitTimer = 10; // recovery's timers are numbered below
constexpr UINT_PTR kCloseTimer = 11;
// How long a re-creation waits for the old browser process to exit before it goes ahead.
constexpr UINT kBrowserExitPatienceMs = 5000;
constexpr const char* kRuntimeMissing =
    "Could not find the webview runtime, make sure it is installed";

// Gives runtime failures one shape, for example "failed to navigate: " followed by the text of the
// HRESULT, under the code "webview".
Error webview_error(std::string_view what, HRESULT hr) {
    return make_error("webview", std::string(what) + ": " + hresult_text(hr));
}

// A call the runtime refused, on the error stream; true when it was refused.
bool refused(std::string_view what, HRESULT hr) {
    if (SUCCEEDED(hr)) return false;
    core::log_line(core::LogLevel::warning,
                   "webview: " + std::string(what) + " failed: " + hresult_text(hr));
    return true;
}

// A navigation to a scheme the web view cannot show (mail, telephone, another program's) is
// refused before it starts: the document stays as it is and the runtime neither asks about nor
// launches another program. The log names the scheme only.
void refuse_unshown_scheme(wv2::ICoreWebView2NavigationStartingEventArgs* args) {
    CoString uri;
    if (FAILED(args->get_Uri(uri.put()))) return;
    const auto scheme = core::refused_scheme(narrow(uri.str()), core::LocalOrigin::named_host);
    if (!scheme) return;
    if (refused("NavigationStarting put_Cancel", args->put_Cancel(TRUE))) return;
    core::log_line(core::LogLevel::warning, core::refused_scheme_line(*scheme));
}

// The default window icon from raw RGBA pixels; empty when there are none.
UniqueIcon make_icon(const Icon& icon) {
    // The pixel copy below reads width * height * 4 bytes, so a shorter buffer is turned away
    // here: a 16 by 16 icon needs at least 1024 bytes. A longer buffer passes and its tail is
    // ignored. The cast comes first so that the product is computed as size_t.
    if (icon.width == 0 || icon.height == 0 ||
        icon.rgba.size() < static_cast<std::size_t>(icon.width) * icon.height * 4)
        return nullptr;
    BITMAPV5HEADER header = {};
    header.bV5Size = sizeof header;
    header.bV5Width = static_cast<LONG>(icon.width);
    header.bV5Height = -static_cast<LONG>(icon.height); // rows from the top
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    // With BI_BITFIELDS these masks define the layout of each 32-bit pixel. In little-endian
    // memory they mean the byte order blue, green, red, alpha, which the copy loop has to match.
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    // The screen DC is needed only for this call and goes when the lambda returns. The bits
    // pointer refers to memory owned by the bitmap, so it is valid only while color lives.
    const UniqueGdiObject color = [&] {
        const UniqueScreenDc dc(GetDC(nullptr));
        return UniqueGdiObject(CreateDIBSection(dc.get(), reinterpret_cast<BITMAPINFO*>(&header),
                                                DIB_RGB_COLORS, &bits, nullptr, 0));
    }();
    if (!color || !bits) return nullptr;
    auto* out = static_cast<std::uint8_t*>(bits);
    for (std::size_t i = 0; i < static_cast<std::size_t>(icon.width) * icon.height; ++i) {
        // Red and blue change places: an RGBA pixel 10, 20, 30, 255 is stored as 30, 20, 10, 255.
        out[i * 4 + 0] = icon.rgba[i * 4 + 2];
        out[i * 4 + 1] = icon.rgba[i * 4 + 1];
        out[i * 4 + 2] = icon.rgba[i * 4 + 0];
        out[i * 4 + 3] = icon.rgba[i * 4 + 3];
    }
    // CreateIconIndirect wants a mask bitmap even for a colour icon that carries its own alpha
    // channel.
    const UniqueGdiObject mask(
        CreateBitmap(static_cast<int>(icon.width), static_cast<int>(icon.height), 1, 1, nullptr));
    ICONINFO info = {};
    info.fIcon = TRUE;
    info.hbmColor = static_cast<HBITMAP>(color.get());
    info.hbmMask = static_cast<HBITMAP>(mask.get());
    // The icon has copies of both bitmaps.
    return UniqueIcon(CreateIconIndirect(&info));
}

// The core's choice between dataDirectory and the local application-data folder joined with
// the identifier; nullopt when neither can be had (the runtime then picks its own default).
Result<std::optional<std::wstring>> choose_data_folder(const WindowConfig& config,
                                                       const std::string& identifier) {
    core::UserFolders user;
    CoString base;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, base.put())) &&
        base.get())
        user.data = narrow(base.str());
    const auto folders = core::data_folders(config, identifier, user, core::PathStyle::windows);
    if (!folders) return folders.error();
    if (!folders->data) return std::optional<std::wstring>();
    return std::optional(widen(*folders->data));
}

// Makes sure the folder exists, creating missing parents too. An error while testing for the
// directory is not final: create_directories runs next and overwrites ec with its own outcome.
Result<void> ensure_folder(const std::wstring& folder) {
    std::error_code ec;
    const std::filesystem::path path(folder);
    if (std::filesystem::is_directory(path, ec)) return ok();
    std::filesystem::create_directories(path, ec);
    // Only ec decides. The bool from create_directories is also false when the directory already
    // exists, for instance because another process made it in between.
    if (ec)
        return make_error("io", "failed to create the data folder " + narrow(folder) + ": " +
                                    ec.message() + " (os error " + std::to_string(ec.value()) +
                                    ")");
    return ok();
}

} // namespace

void register_window_classes(const wchar_t* frame_class, WNDPROC frame_proc,
                             const wchar_t* host_class, WNDPROC host_proc) {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    for (const auto& [name, proc] :
         {std::pair(frame_class, frame_proc), std::pair(host_class, host_proc)}) {
        wc.lpfnWndProc = proc;
        wc.lpszClassName = name;
        // The first window of a kind registers it; the later ones find it there.
        if (RegisterClassExW(&wc)) continue;
        // Read once: building the line may set it again.
        const DWORD error = GetLastError();
        if (error != ERROR_CLASS_ALREADY_EXISTS)
            core::log_line(core::LogLevel::warning,
                           "window class " + narrow(name) +
                               " could not be registered: " + win32_error_text(error));
    }
}

Win32WebviewWindow::Win32WebviewWindow(Win32ShellApp& app, const WindowConfig& config)
    : app_(app), config_(config), recovery_(*this, app.context().config.texts.hung_page),
      popups_(app, config) {}

Win32WebviewWindow::~Win32WebviewWindow() {
    stop_recreation_wait();
    close_webview();
    if (hwnd_) {
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
}

// --- creation, in order ----------------------------------------------------------------------

Result<std::unique_ptr<Win32WebviewWindow>> Win32WebviewWindow::create(Win32ShellApp& app,
                                                                       const WindowConfig& config) {
    // Without a runtime nothing is created: the dialog is all the user sees.
    if (!app.loader().runtime_available()) {
        core::log_line(core::LogLevel::error, "webview: " + app.loader().problem());
        show_missing_runtime_dialog();
        return make_error(std::string(kRuntimeMissingCode), kRuntimeMissing);
    }
    // Folder and browser arguments are settled before any window exists, so a configuration error
    // returns without a frame having appeared.
    const auto folder = choose_data_folder(config, app.context().config.identifier);
    if (!folder) return folder.error();
    if (*folder) {
        if (auto made = ensure_folder(**folder); !made) return made.error();
    }
    auto args = core::browser_arguments(config);
    if (!args) return args.error();

    // From here on an early return destroys the partly built window through the unique_ptr. On
    // success the web view is still being created: the caller has to run wait_for_webview before
    // relying on it.
    std::unique_ptr<Win32WebviewWindow> window(new Win32WebviewWindow(app, config));
    window->data_folder_ = *folder;
    window->browser_args_ = widen(*args);
    if (auto opened = window->open_frame(); !opened) return opened.error();
    if (auto started = window->start_webview(); !started) return started.error();
    return window;
}

// The frame with the configured client size, its icon, and the child the web view lives in.
Result<void> Win32WebviewWindow::open_frame() {
    register_window_classes(kFrameClass, frame_proc, kHostClass, host_proc);
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    RECT rect = {0, 0, static_cast<LONG>(config_.width), static_cast<LONG>(config_.height)};
    AdjustWindowRectEx(&rect, style, FALSE, 0);
    hwnd_ = CreateWindowExW(0, kFrameClass, widen(config_.title).c_str(), style, CW_USEDEFAULT,
                            CW_USEDEFAULT, rect.right - rect.left, rect.bottom - rect.top, nullptr,
                            nullptr, GetModuleHandleW(nullptr), this);
    if (!hwnd_)
        return make_error("window",
                          "failed to create the window: " + win32_error_text(GetLastError()));
    if ((icon_ = make_icon(app_.context().default_window_icon))) {
        SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_.get()));
        SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_.get()));
    }
    RECT client;
    GetClientRect(hwnd_, &client);
    host_ = CreateWindowExW(0, kHostClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                            client.right, client.bottom, hwnd_, nullptr, GetModuleHandleW(nullptr),
                            this);
    if (!host_)
        return make_error("window", "failed to create the web view host: " +
                                        win32_error_text(GetLastError()));
    if (config_.visible) {
        ShowWindow(hwnd_, config_.maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
        UpdateWindow(hwnd_);
        if (config_.focus) SetForegroundWindow(hwnd_);
    }
    return ok();
}

// Asks the runtime for the environment; creation goes on in on_environment_created.
Result<void> Win32WebviewWindow::start_webview() {
    auto options =
        make_environment_options(browser_args_, user_ui_language(), kTargetBrowserVersion);
    // The current attempt number is copied into the callback. If close_webview has run by the time
    // the runtime answers, the numbers differ and the answer is ignored.
    auto done = EnvironmentCompleted::make(
        [this, attempt = attempt_](HRESULT error, wv2::ICoreWebView2Environment* environment) {
            if (attempt == attempt_) on_environment_created(error, environment);
            return S_OK;
        });
    // A failure returned here means the request was not accepted; failures during the work itself
    // arrive through the callback. A null folder leaves the choice of location to the runtime.
    const HRESULT hr = app_.loader().create_environment()(
        nullptr, data_folder_ ? data_folder_->c_str() : nullptr, options.get(), done.get());
    if (FAILED(hr)) return webview_error("failed to create the web view environment", hr);
    return ok();
}

void Win32WebviewWindow::on_environment_created(HRESULT error,
                                                wv2::ICoreWebView2Environment* environment) {
    if (FAILED(error) || !environment) {
        finish_creation(webview_error("failed to create the web view environment",
                                      FAILED(error) ? error : E_POINTER));
        return;
    }
    if (!hwnd_) return;
    environment_ = ComPtr<wv2::ICoreWebView2Environment>::retain(environment);
    watch_runtime_version();
    watch_browser_exit();
    auto done = ControllerCompleted::make(
        [this, attempt = attempt_](HRESULT error, wv2::ICoreWebView2Controller* controller) {
            if (attempt == attempt_ && hwnd_) {
                on_controller_created(error, controller);
            } else if (controller) {
                // Closed while the runtime was busy: nothing may be shown any more.
                controller->Close();
            }
            return S_OK;
        });
    if (const HRESULT hr = environment->CreateCoreWebView2Controller(host_, done.get()); FAILED(hr))
        finish_creation(webview_error("failed to create the web view", hr));
}

// The version this environment runs (the loader names the newest one installed, which need not
// be it), and word of a newer one. The web view is not restarted for that: the operator may be
// in the middle of an order, and the next start takes the new runtime.
void Win32WebviewWindow::watch_runtime_version() {
    CoString version;
    std::string running = "(unknown)";
    if (SUCCEEDED(environment_->get_BrowserVersionString(version.put())) && version.get())
        running = narrow(version.str());
    // For the file only, as the start line it completes.
    core::log_to_file(core::LogLevel::info, "webview: the environment runs WebView2 " + running);
    auto handler = NewBrowserVersionAvailable::make(
        [this, attempt = attempt_, running](wv2::ICoreWebView2Environment*, IUnknown*) {
            if (attempt == attempt_)
                core::log_line(core::LogLevel::info,
                               "webview: a newer WebView2 runtime is installed; this web view "
                               "keeps " +
                                   running + " until the program is started again");
            return S_OK;
        });
    EventRegistrationToken token;
    if (!refused("add_NewBrowserVersionAvailable",
                 environment_->add_NewBrowserVersionAvailable(handler.get(), &token)))
        new_version_token_ = token;
}

void Win32WebviewWindow::on_controller_created(HRESULT error,
                                               wv2::ICoreWebView2Controller* controller) {
    if (FAILED(error) || !controller) {
        finish_creation(
            webview_error("failed to create the web view", FAILED(error) ? error : E_POINTER));
        return;
    }
    // An attach failure has no caller to return to at this point, so it is recorded through
    // finish_creation, which also ends the wait.
    if (auto attached = attach_webview(controller); !attached) finish_creation(attached.error());
}

// Keeps the controller and its web view, applies the settings and registers every handler.
Result<void> Win32WebviewWindow::attach_webview(wv2::ICoreWebView2Controller* controller) {
    controller_ = ComPtr<wv2::ICoreWebView2Controller>::retain(controller);
    if (const HRESULT hr = controller_->get_CoreWebView2(webview_.put()); FAILED(hr) || !webview_)
        return webview_error("failed to get the web view", FAILED(hr) ? hr : E_POINTER);
    apply_settings();
    refuse_external_drops(controller_.get(), config_);
    resize_webview();
    controller_->put_IsVisible(minimized_ ? FALSE : TRUE);
    if (auto registered = register_events(); !registered) return registered.error();
    return add_interface_scripts();
}

void Win32WebviewWindow::apply_settings() { apply_webview_settings(webview_.get(), config_); }

void refuse_external_drops(wv2::ICoreWebView2Controller* controller, const WindowConfig& config) {
    if (!config.drag_drop_enabled) return;
    if (auto later = ComPtr<wv2::ICoreWebView2Controller>::retain(controller)
                         .query<wv2::ICoreWebView2Controller4>())
        refused("put_AllowExternalDrop", later->put_AllowExternalDrop(FALSE));
}

// A refused setting is logged and creation goes on: the page works with the runtime's default,
// only zooming, the status bar or the developer tools differ from the configuration.
void apply_webview_settings(wv2::ICoreWebView2* webview, const WindowConfig& config) {
    ComPtr<wv2::ICoreWebView2Settings> settings;
    if (const HRESULT hr = webview->get_Settings(settings.put()); FAILED(hr) || !settings) {
        refused("get_Settings", FAILED(hr) ? hr : E_POINTER);
        return;
    }
    const BOOL zoom = config.zoom_hotkeys_enabled ? TRUE : FALSE;
    refused("settings put_IsStatusBarEnabled", settings->put_IsStatusBarEnabled(FALSE));
    refused("settings put_AreDefaultContextMenusEnabled",
            settings->put_AreDefaultContextMenusEnabled(TRUE));
    refused("settings put_IsZoomControlEnabled", settings->put_IsZoomControlEnabled(zoom));
    refused("settings put_AreDevToolsEnabled",
            settings->put_AreDevToolsEnabled(config.devtools.value_or(true) ? TRUE : FALSE));
    refused("settings put_IsScriptEnabled",
            settings->put_IsScriptEnabled(config.javascript_disabled ? FALSE : TRUE));
    // Browser accelerator keys stay at the runtime's default. The rest exist only on newer
    // runtimes; an older one keeps its defaults.
    if (auto s5 = settings.query<wv2::ICoreWebView2Settings5>())
        refused("settings put_IsPinchZoomEnabled", s5->put_IsPinchZoomEnabled(zoom));
    if (auto s6 = settings.query<wv2::ICoreWebView2Settings6>())
        refused("settings put_IsSwipeNavigationEnabled", s6->put_IsSwipeNavigationEnabled(FALSE));
    if (auto s9 = settings.query<wv2::ICoreWebView2Settings9>())
        refused("settings put_IsNonClientRegionSupportEnabled",
                s9->put_IsNonClientRegionSupportEnabled(TRUE));
}

// Every registration is tried and each refusal logged. Without the page-load events the page
// script (navigation guard, quick menu) never reaches a document, and a home page on the local
// origin cannot load without its filter and handler: those end creation. The others cost only
// recovery or page calls, which then have no interface in the page at all.
Result<void> Win32WebviewWindow::register_events() {
    std::optional<Error> fatal_refusal;
    const auto check = [&](const char* what, HRESULT hr, bool needed) {
        if (refused(what, hr) && needed && !fatal_refusal)
            fatal_refusal = webview_error(std::string(what) + " failed", hr);
    };
    const bool local_home = config_.url.kind != WindowUrl::Kind::external;
    EventRegistrationToken token;
    HRESULT hr = webview_->add_ContentLoading(
        ContentLoading::make([this](wv2::ICoreWebView2*,
                                    wv2::ICoreWebView2ContentLoadingEventArgs*) -> HRESULT {
            on_page_load(PageLoadPhase::started);
            return S_OK;
        }).get(),
        &token);
    check("add_ContentLoading", hr, true);
    hr = webview_->add_NavigationCompleted(
        NavigationCompleted::make([this](
                                      wv2::ICoreWebView2*,
                                      wv2::ICoreWebView2NavigationCompletedEventArgs*) -> HRESULT {
            // Error pages included: the hook does not look at the outcome, recovery does.
            on_page_load(PageLoadPhase::finished);
            return S_OK;
        }).get(),
        &token);
    check("add_NavigationCompleted", hr, true);
    // Before recovery's handlers: a refused navigation never starts, for recovery either.
    hr = webview_->add_NavigationStarting(
        NavigationStarting::make([this](wv2::ICoreWebView2*,
                                        wv2::ICoreWebView2NavigationStartingEventArgs* args)
                                     -> HRESULT {
            if (args && on_close_navigation(args)) return S_OK;
            if (args) refuse_unshown_scheme(args);
            return S_OK;
        }).get(),
        &token);
    check("add_NavigationStarting", hr, false);
    // Asking the page at closing needs its answer and word of a hung page.
    close_asks_ = SUCCEEDED(hr);
    // Recovery hears of failed processes through its own handler; this one only lets a page
    // that cannot answer the close stop holding the window.
    hr = webview_->add_ProcessFailed(
        ProcessFailed::make([this](wv2::ICoreWebView2*,
                                   wv2::ICoreWebView2ProcessFailedEventArgs* args) -> HRESULT {
            int kind = -1;
            if (!closing_.asked() || !args || FAILED(args->get_ProcessFailedKind(&kind)))
                return S_OK;
            take_close_steps(
                closing_.page_cannot_answer("process failed kind " + std::to_string(kind)));
            return S_OK;
        }).get(),
        &token);
    check("add_ProcessFailed", hr, false);
    close_asks_ = close_asks_ && SUCCEEDED(hr);
    // Creation ends anyway without the page-load events.
    if (!fatal_refusal) recovery_.attach(webview_.get());
    hr = app_.page_calls().attach(webview_.get(), config_);
    check("add_WebMessageReceived", hr, false);
    page_calls_ = SUCCEEDED(hr);
    check("AddWebResourceRequestedFilter", add_local_filter(webview_.get()), local_home);
    check("add_WebResourceRequested",
          add_local_handler(webview_.get(), environment_, app_.context()), local_home);
    // Without it the runtime would open a page's windows itself, outside the shell.
    check("add_NewWindowRequested", popups_.attach(webview_.get(), hwnd_, environment_), false);
    check("add_DownloadStarting", watch_downloads(webview_.get()), false);
    if (fatal_refusal) return *fatal_refusal;
    return ok();
}

// Navigation waits until every global-interface script is active, so the first document
// already has the interface.
Result<void> Win32WebviewWindow::add_interface_scripts() {
    std::vector<std::wstring> scripts;
    if (page_calls_) scripts = app_.page_calls().scripts(config_.label);
    // Without scripts no completion callback would ever come, so navigation has to start directly
    // or creation would never end.
    if (scripts.empty()) {
        navigate_home();
        return ok();
    }
    // The full count is set before the first request. With three scripts it falls 3, 2, 1, 0 as
    // the answers arrive, and the last answer starts navigation.
    scripts_pending_ = static_cast<int>(scripts.size());
    for (const auto& script : scripts) {
        auto added = ScriptAdded::make([this, attempt = attempt_](HRESULT error, LPCWSTR) {
            if (attempt == attempt_) on_script_added(error);
            return S_OK;
        });
        if (const HRESULT hr =
                webview_->AddScriptToExecuteOnDocumentCreated(script.c_str(), added.get());
            FAILED(hr))
            return webview_error("failed to add the global interface script", hr);
    }
    return ok();
}

// Counts a failed script as answered too, so the counter still reaches zero. The first error is
// kept, and the last answer then ends creation instead of navigating.
void Win32WebviewWindow::on_script_added(HRESULT error) {
    if (FAILED(error) && !creation_error_)
        creation_error_ = webview_error("failed to add the global interface script", error);
    if (--scripts_pending_ == 0) {
        if (creation_error_)
            finish_creation(std::nullopt);
        else
            navigate_home();
    }
}

// Creation ends as soon as the runtime accepts the navigation, not when the page has loaded; load
// problems are left to the NavigationCompleted handler.
void Win32WebviewWindow::navigate_home() {
    std::optional<Error> error;
    if (const HRESULT hr = webview_->Navigate(home_url().c_str()); FAILED(hr))
        error = webview_error("failed to navigate", hr);
    finish_creation(std::move(error));
}

void Win32WebviewWindow::finish_creation(std::optional<Error> error) {
    if (error && !creation_error_) creation_error_ = std::move(error);
    creation_done_ = true;
    if (!recreation_) return;
    recreation_ = false;
    // Closed before recovery hears of it: a failed creation is no window going away.
    if (creation_error_) close_webview();
    recovery_.on_recreated(creation_error_);
}

// The runtime answers through this thread's message queue; it is pumped until creation ends so
// the window is complete when the setup hook runs. A quit request is left for the main loop.
Result<void> Win32WebviewWindow::wait_for_webview() {
    MSG msg;
    // The loop also ends when hwnd_ becomes null, which happens when the user closes the frame
    // during creation.
    while (!creation_done_ && hwnd_) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        // GetMessageW returns -1 on error, 0 for WM_QUIT and another value for other messages, so
        // it cannot be tested as a plain boolean.
        if (got == -1) {
            finish_creation(make_error("window", "the message loop failed: " +
                                                     win32_error_text(GetLastError())));
            break;
        }
        if (got == 0) {
            // GetMessageW has already taken WM_QUIT off the queue; posting it again with the same
            // exit code lets the main loop see it.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (creation_done_ && !creation_error_) return ok();
    // Reached after an error, a quit request or a closed window. Closing raises attempt_, so
    // answers still on their way are dropped.
    close_webview();
    // If creation is done at this point, creation_error_ must be set, so the dereference holds.
    // Quitting or closing the window early is not reported as an error.
    if (creation_done_) return *creation_error_;
    return ok();
}

void Win32WebviewWindow::recreate_webview() {
    close_webview();
    creation_done_ = false;
    creation_error_.reset();
    recreation_ = true;
    // As Microsoft advises: the new environment once the old browser process has exited.
    if (exit_source_ && exited_serial_ != watched_serial_ && hwnd_) {
        awaiting_exit_ = true;
        core::log_line(core::LogLevel::info,
                       "recovery: waiting for the old browser process to exit");
        SetTimer(hwnd_, kBrowserExitTimer, kBrowserExitPatienceMs, nullptr);
        return;
    }
    start_recreation();
}

void Win32WebviewWindow::start_recreation() {
    stop_watching_browser_exit();
    if (auto started = start_webview(); !started) finish_creation(started.error());
}

void Win32WebviewWindow::watch_browser_exit() {
    stop_watching_browser_exit();
    auto watched = environment_.query<wv2::ICoreWebView2Environment5>();
    if (!watched) return;
    const unsigned serial = ++watched_serial_;
    auto exited = BrowserProcessExited::make(
        [this, serial](wv2::ICoreWebView2Environment*,
                       wv2::ICoreWebView2BrowserProcessExitedEventArgs*) -> HRESULT {
            on_browser_exited(serial);
            return S_OK;
        });
    if (refused("add_BrowserProcessExited",
                watched->add_BrowserProcessExited(exited.get(), &exit_token_)))
        return;
    exit_source_ = std::move(watched);
}

void Win32WebviewWindow::stop_watching_browser_exit() {
    if (!exit_source_) return;
    refused("remove_BrowserProcessExited", exit_source_->remove_BrowserProcessExited(exit_token_));
    exit_source_.reset();
}

void Win32WebviewWindow::on_browser_exited(unsigned serial) {
    exited_serial_ = serial;
    if (!awaiting_exit_ || serial != watched_serial_) return;
    awaiting_exit_ = false;
    if (hwnd_) KillTimer(hwnd_, kBrowserExitTimer);
    core::log_line(core::LogLevel::info,
                   "recovery: the old browser process has exited; re-creating the web view");
    start_recreation();
}

void Win32WebviewWindow::stop_recreation_wait() {
    if (awaiting_exit_ && hwnd_) KillTimer(hwnd_, kBrowserExitTimer);
    awaiting_exit_ = false;
    stop_watching_browser_exit();
}

void Win32WebviewWindow::close_webview() {
    ++attempt_;
    // No retry may outlive the web view it would navigate.
    recovery_.on_webview_closed();
    // The environment's handlers are not released by Close.
    if (environment_ && new_version_token_)
        environment_->remove_NewBrowserVersionAvailable(*new_version_token_);
    new_version_token_.reset();
    // Close releases every handler the runtime holds, which breaks the cycles through this.
    if (controller_) controller_->Close();
    webview_.reset();
    controller_.reset();
    environment_.reset();
}

// --- events ----------------------------------------------------------------------------------

std::wstring Win32WebviewWindow::home_url() const {
    return widen(core::window_addresses(config_, core::LocalOrigin::named_host).home);
}

// Gives an empty string when there is no web view or the runtime refuses, so a page-load event can
// carry an empty address.
std::wstring Win32WebviewWindow::source() const {
    CoString uri;
    if (!webview_ || FAILED(webview_->get_Source(uri.put()))) return {};
    return uri.str();
}

void Win32WebviewWindow::on_page_load(PageLoadPhase phase) {
    PageLoadEvent event;
    event.url = narrow(source());
    event.phase = phase;
    app_.notify_page_load(*this, event);
}

// --- closing ---------------------------------------------------------------------------------

// WebView2 has no call that asks the page before closing: leaving for about:blank runs the
// page's beforeunload, with the runtime's own leave-page question when its handler asks (told
// through the DevTools dialog events). That navigation starting is the page's yes, and it is
// not let through: the page's document stays until the window goes.
void Win32WebviewWindow::take_close_steps(const core::closing::Steps& steps) {
    using Kind = core::closing::Step::Kind;
    for (const auto& step : steps) {
        switch (step.kind) {
        case Kind::log:
            core::log_line(core::LogLevel::info, step.text);
            break;
        case Kind::ask_page:
            if (const HRESULT hr = webview_ ? webview_->Navigate(kCloseAddress) : E_POINTER;
                FAILED(hr)) {
                take_close_steps(closing_.page_cannot_answer("the page could not be asked: " +
                                                             hresult_text(hr)));
                return;
            }
            break;
        case Kind::start_timer:
            SetTimer(hwnd_, kCloseTimer,
                     static_cast<UINT>(core::closing::kPageAnswerPatience.count() * 1000), nullptr);
            break;
        case Kind::stop_timer:
            KillTimer(hwnd_, kCloseTimer);
            break;
        case Kind::close_window:
            // Often within the runtime's own callback: the window goes just after it.
            PostMessageW(hwnd_, kCloseNowMessage, 0, 0);
            return;
        }
    }
}

bool Win32WebviewWindow::on_close_navigation(wv2::ICoreWebView2NavigationStartingEventArgs* args) {
    if (!closing_.asked()) return false;
    CoString uri;
    if (FAILED(args->get_Uri(uri.put())) || uri.str() != kCloseAddress) {
        take_close_steps(closing_.page_went_on());
        return false;
    }
    args->put_Cancel(TRUE);
    take_close_steps(closing_.page_lets_go());
    return true;
}

void Win32WebviewWindow::on_page_dialog(bool opened, std::string_view params) {
    const auto word = core::closing::read_dialog_event(params);
    if (opened) {
        if (word.leave_question) take_close_steps(closing_.leave_question_shown());
        return;
    }
    // Only the leave question can be up while the close waits on the operator.
    take_close_steps(word.leave ? closing_.operator_leaves() : closing_.operator_stays());
}

// --- window requests -------------------------------------------------------------------------

Result<void> Win32WebviewWindow::eval(std::string_view script) {
    if (!webview_) return make_error("webview", "the web view is not available");
    // Success means only that the script was handed over. It runs asynchronously, and its result
    // and any script error are discarded by the empty callback, which captures nothing and so does
    // not depend on this window's lifetime.
    const HRESULT hr = webview_->ExecuteScript(
        widen(script).c_str(),
        ScriptCompleted::make([](HRESULT, LPCWSTR) -> HRESULT { return S_OK; }).get());
    if (FAILED(hr)) return webview_error("failed to evaluate script", hr);
    return ok();
}

Result<void> Win32WebviewWindow::unminimize() {
    if (!hwnd_) return make_error("window", "the window is gone");
    // Restoring is limited to a minimized window, because SW_RESTORE would also bring a maximized
    // one back to normal size.
    if (IsIconic(hwnd_)) ShowWindow(hwnd_, SW_RESTORE);
    return ok();
}

Result<void> Win32WebviewWindow::set_focus() {
    if (!hwnd_) return make_error("window", "the window is gone");
    SetForegroundWindow(hwnd_);
    // Keyboard focus belongs in the page, so it goes through the controller when there is one; the
    // frame takes it only while no web view exists.
    if (controller_)
        controller_->MoveFocus(0 /* programmatic */);
    else
        SetFocus(hwnd_);
    return ok();
}

// Minimised, the web view is hidden and keeps its bounds: a 0 x 0 view that stays visible would
// lay the page out again for no room and keep it drawing. Restored, it is shown at full size.
void Win32WebviewWindow::on_frame_size(WPARAM kind, int width, int height) {
    if (kind == SIZE_MINIMIZED) {
        if (controller_ && !minimized_) controller_->put_IsVisible(FALSE);
        minimized_ = true;
        return;
    }
    if (host_) MoveWindow(host_, 0, 0, width, height, TRUE);
    if (!std::exchange(minimized_, false) || !controller_) return;
    resize_webview();
    controller_->put_IsVisible(TRUE);
}

// Fits the web view to the host's client area. Both window procedures may lead here before the
// controller exists, and it then does nothing.
void Win32WebviewWindow::resize_webview() {
    if (!controller_ || !host_) return;
    RECT rect;
    GetClientRect(host_, &rect);
    controller_->put_Bounds(rect);
}

LRESULT CALLBACK Win32WebviewWindow::frame_proc(HWND hwnd, UINT msg, WPARAM wp,
                                                LPARAM lp) noexcept {
    if (msg == WM_NCCREATE) {
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lp);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32WebviewWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
    try {
        if (self->recovery_.on_window_message(msg, wp)) return 0;
    } catch (...) {
        core::log_printf(core::LogLevel::error, "recovery: window message %u failed: %s", msg,
                         current_exception_text());
        return 0;
    }
    switch (msg) {
    case WM_TIMER:
        if (wp == kCloseTimer) {
            KillTimer(hwnd, kCloseTimer);
            try {
                self->take_close_steps(self->closing_.timer_fired());
            } catch (...) {
                DestroyWindow(hwnd);
            }
            return 0;
        }
        if (wp != kBrowserExitTimer) return DefWindowProcW(hwnd, msg, wp, lp);
        KillTimer(hwnd, kBrowserExitTimer);
        if (std::exchange(self->awaiting_exit_, false)) {
            core::log_line(core::LogLevel::warning,
                           "recovery: the old browser process was not reported gone within 5 s; "
                           "re-creating the web view anyway");
            try {
                self->start_recreation();
            } catch (...) {
                core::log_printf(core::LogLevel::error, "recovery: re-creating failed: %s",
                                 current_exception_text());
            }
        }
        return 0;
    case WM_SIZE:
        self->on_frame_size(wp, LOWORD(lp), HIWORD(lp));
        return 0;
    case WM_MOVE:
        // Drop-down lists and input-method windows open where the runtime thinks the page is.
        if (self->controller_ && !IsIconic(hwnd))
            self->controller_->NotifyParentWindowPositionChanged();
        return 0;
    case WM_SETFOCUS:
        if (self->controller_) self->controller_->MoveFocus(0);
        return 0;
    case WM_CLOSE:
        // The close box, Alt+F4 and the system menu: the page is asked first.
        try {
            if (self->webview_ && self->creation_done_ && !self->creation_error_ &&
                self->close_asks_) {
                // The timer only where the leave question is heard of.
                if (!self->closing_.asked())
                    self->closing_ = core::closing::CloseRequest(self->recovery_.hears_dialogs());
                self->take_close_steps(self->closing_.operator_closes());
                return 0;
            }
        } catch (...) {
        }
        DestroyWindow(hwnd);
        return 0;
    case kCloseNowMessage:
        DestroyWindow(hwnd);
        return 0;
    case WM_QUERYENDSESSION:
        return TRUE;
    case WM_ENDSESSION:
        // The session ends: nothing is asked, the window goes before the process is ended.
        if (wp) {
            KillTimer(hwnd, kCloseTimer);
            self->closing_.system_ends();
            DestroyWindow(hwnd);
        }
        return 0;
    case WM_DESTROY:
        try {
            self->stop_recreation_wait();
            self->popups_.close_all();
            self->close_webview();
            self->hwnd_ = nullptr;
            self->host_ = nullptr;
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            self->app_.window_destroyed(*self);
        } catch (...) {
            core::log_printf(core::LogLevel::error, "window: closing failed: %s",
                             current_exception_text());
        }
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

LRESULT CALLBACK Win32WebviewWindow::host_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept {
    if (msg == WM_NCCREATE) {
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lp);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32WebviewWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // The first WM_SIZE can arrive while the host is still being created, with host_ unset;
    // resize_webview ignores it.
    if (self && msg == WM_SIZE) {
        self->resize_webview();
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

} // namespace shell::win32
