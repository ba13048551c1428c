/*
 * Answers a page's request for a new window with a web view in a frame of the shell's own. A
 * request enters at the handler PopupWindows::attach registers; open picks a size, takes a
 * deferral and starts a PopupWindow, which moves on through the runtime's callbacks: controller,
 * event handlers, interface scripts, hand-over. The request is held until it is answered, with the
 * web view or, when a step fails or the window goes first, with a refusal. PopupWindows owns the
 * windows; a closed one stays in its list until the next open or close_all drops it.
 */
#include "win32/popup_window.h"

#include <algorithm>
#include <climits>
#include <optional>

#include "core/log.h"
#include "core/new_window.h"
#include "win32/app.h"
#include "win32/co_string.h"
#include "win32/downloads.h"
#include "win32/handlers.h"
#include "win32/text.h"
#include "win32/webview_window.h"

namespace shell::win32 {
namespace {

// The frame is the top-level window with the caption; the host is a child that fills its client
// area and is the parent given to the controller.
constexpr const wchar_t* kPopupClass = L"ZvShellPopupWindow";
constexpr const wchar_t* kPopupHostClass = L"ZvShellPopupHost";

void log_warning(const std::string& text) {
    core::log_line(core::LogLevel::warning, "new window: " + text);
}

} // namespace

// One window a page opened. The runtime's answers may come after the window is gone: they
// hold it weakly.
class PopupWindow final : public WebviewWindow, public std::enable_shared_from_this<PopupWindow> {
public:
    // Only stores its arguments: weak_from_this is empty until a shared_ptr owns the object, so
    // the callbacks are set up in start.
    PopupWindow(Win32ShellApp& app, PopupWindows& windows, const WindowConfig& config)
        : app_(app), windows_(windows), config_(config) {}
    // Once WM_DESTROY has run, nothing is left to do here. If the frame still exists, its back
    // pointer is cleared before DestroyWindow, so that frame_proc passes the last messages to
    // DefWindowProcW and does not reach into an object being destroyed.
    ~PopupWindow() override {
        close_webview();
        give_up();
        if (hwnd_) {
            SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
            DestroyWindow(hwnd_);
        }
    }
    PopupWindow(const PopupWindow&) = delete;
    PopupWindow& operator=(const PopupWindow&) = delete;

    bool alive() const { return hwnd_ != nullptr; }

    std::string_view label() const override { return config_.label; }
    // Fails before the controller has arrived and after the window is closed, as webview_ is null
    // then. Success means only that the runtime accepted the script; its outcome is dropped.
    Result<void> eval(std::string_view script) override {
        if (!webview_) return make_error("webview", "the web view is not available");
        const HRESULT hr = webview_->ExecuteScript(
            widen(script).c_str(),
            ScriptCompleted::make([](HRESULT, LPCWSTR) -> HRESULT { return S_OK; }).get());
        if (FAILED(hr))
            return make_error("webview", "failed to evaluate script: " + hresult_text(hr));
        return ok();
    }
    Result<void> unminimize() override {
        if (!hwnd_) return make_error("window", "the window is gone");
        if (IsIconic(hwnd_)) ShowWindow(hwnd_, SW_RESTORE);
        return ok();
    }
    Result<void> set_focus() override {
        if (!hwnd_) return make_error("window", "the window is gone");
        SetForegroundWindow(hwnd_);
        return ok();
    }

    // Opens the frame and asks for the web view; the request waits on its deferral until the
    // web view is ready for it.
    bool start(HWND owner, const ComPtr<wv2::ICoreWebView2Environment>& environment,
               wv2::ICoreWebView2NewWindowRequestedEventArgs* args,
               ComPtr<wv2::ICoreWebView2Deferral> deferral, UINT32 width, UINT32 height) {
        // The arguments are used long after the event handler has returned, hence a reference of
        // our own. It is taken before any step can fail, so that give_up has a request to refuse.
        args_ = ComPtr<wv2::ICoreWebView2NewWindowRequestedEventArgs>::retain(args);
        deferral_ = std::move(deferral);
        environment_ = environment;
        // Without an environment no frame is made, and the caller's close() goes straight to
        // give_up. If only the host fails, the frame exists and close() destroys it.
        if (!environment || !open_frame(owner, width, height)) return false;
        // The callback tests hwnd_ as well as the weak pointer, because a closed window may still
        // sit in the list of PopupWindows.
        auto done = ControllerCompleted::make(
            [weak = weak_from_this()](HRESULT error, wv2::ICoreWebView2Controller* controller) {
                const auto self = weak.lock();
                if (self && self->hwnd_) {
                    self->on_controller(error, controller);
                } else if (controller) {
                    controller->Close(); // closed while the runtime was busy
                }
                return S_OK;
            });
        if (const HRESULT hr = environment->CreateCoreWebView2Controller(host_, done.get());
            FAILED(hr)) {
            log_warning("the web view could not be made: " + hresult_text(hr));
            return false;
        }
        // True means only that the request for a controller is under way; later failures call
        // close() themselves.
        return true;
    }

    // DestroyWindow sends WM_DESTROY before it returns, and that closes the web view, settles the
    // request and nulls hwnd_. The object lives on in its holder's hands, so a member function
    // that calls close() can still return.
    void close() {
        if (hwnd_)
            DestroyWindow(hwnd_);
        else
            give_up();
    }

private:
    bool open_frame(HWND owner, UINT32 width, UINT32 height) {
        register_window_classes(kPopupClass, frame_proc, kPopupHostClass, host_proc);
        const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
        // The size asked for is that of the page, so the frame is added around it. With borders of
        // 8 and a top edge of 31, 800 by 600 becomes {-8, -31, 808, 608}, and the differences give
        // a window of 816 by 639.
        RECT rect = {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
        AdjustWindowRectEx(&rect, style, FALSE, 0);
        // The owner keeps it over the main window and takes it along when it goes.
        hwnd_ = CreateWindowExW(0, kPopupClass, widen(config_.title).c_str(), style, CW_USEDEFAULT,
                                CW_USEDEFAULT, rect.right - rect.left, rect.bottom - rect.top,
                                owner, nullptr, GetModuleHandleW(nullptr), this);
        if (!hwnd_) {
            log_warning("the window could not be made: " + win32_error_text(GetLastError()));
            return false;
        }
        // A WM_SIZE that reaches the frame before this point finds no host to move, so the host is
        // created at the client size.
        RECT client;
        GetClientRect(hwnd_, &client);
        host_ = CreateWindowExW(0, kPopupHostClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0,
                                0, client.right, client.bottom, hwnd_, nullptr,
                                GetModuleHandleW(nullptr), this);
        if (!host_) {
            log_warning("the web view host could not be made: " + win32_error_text(GetLastError()));
            return false;
        }
        ShowWindow(hwnd_, SW_SHOWNORMAL);
        UpdateWindow(hwnd_);
        return true;
    }

    // Settings, size, handlers and scripts are all in place before the page gets the window. When
    // a step fails, close() destroys the frame, and its WM_DESTROY refuses the request still held.
    void on_controller(HRESULT error, wv2::ICoreWebView2Controller* controller) {
        if (FAILED(error) || !controller) {
            log_warning("the web view could not be made: " +
                        hresult_text(FAILED(error) ? error : E_POINTER));
            close();
            return;
        }
        // Stored before the next step can fail, so that close_webview has a controller to close.
        controller_ = ComPtr<wv2::ICoreWebView2Controller>::retain(controller);
        if (FAILED(controller_->get_CoreWebView2(webview_.put())) || !webview_) {
            log_warning("the web view could not be had");
            close();
            return;
        }
        apply_webview_settings(webview_.get(), config_);
        refuse_external_drops(controller_.get(), config_);
        // Size changes so far were ignored for want of a controller; this catches up with the host
        // as it is now.
        resize();
        controller_->put_IsVisible(TRUE);
        if (!register_events()) {
            close();
            return;
        }
        add_scripts();
    }

    // False only when ContentLoading or NavigationCompleted cannot be registered; after the other
    // failures the window goes on without that handler. The lambdas here hold the window weakly:
    // it owns the web view that holds them, and a strong pointer would close a cycle.
    bool register_events() {
        const auto weak = weak_from_this();
        EventRegistrationToken token;
        // Its documents get the application's page-load hook; the window's label says whose it is.
        HRESULT hr = webview_->add_ContentLoading(
            ContentLoading::make([weak](wv2::ICoreWebView2*,
                                        wv2::ICoreWebView2ContentLoadingEventArgs*) -> HRESULT {
                if (const auto self = weak.lock()) self->on_page_load(PageLoadPhase::started);
                return S_OK;
            }).get(),
            &token);
        if (FAILED(hr)) {
            // Without the hook the page script's guard never reaches its documents.
            log_warning("add_ContentLoading failed: " + hresult_text(hr));
            return false;
        }
        hr = webview_->add_NavigationCompleted(
            NavigationCompleted::make([weak](wv2::ICoreWebView2*,
                                             wv2::ICoreWebView2NavigationCompletedEventArgs*)
                                          -> HRESULT {
                if (const auto self = weak.lock()) self->on_page_load(PageLoadPhase::finished);
                return S_OK;
            }).get(),
            &token);
        if (FAILED(hr)) {
            log_warning("add_NavigationCompleted failed: " + hresult_text(hr));
            return false;
        }
        hr = webview_->add_WindowCloseRequested(
            WindowCloseRequested::make([weak](wv2::ICoreWebView2*, IUnknown*) -> HRESULT {
                // Posted: the web view goes with the window, not inside its own handler.
                if (const auto self = weak.lock(); self && self->hwnd_)
                    PostMessageW(self->hwnd_, WM_CLOSE, 0, 0);
                return S_OK;
            }).get(),
            &token);
        if (FAILED(hr)) log_warning("add_WindowCloseRequested failed: " + hresult_text(hr));
        hr = webview_->add_DocumentTitleChanged(
            DocumentTitleChanged::make([weak](wv2::ICoreWebView2* sender, IUnknown*) -> HRESULT {
                CoString title;
                const auto self = weak.lock();
                if (!self || !self->hwnd_ || !sender ||
                    FAILED(sender->get_DocumentTitle(title.put())))
                    return S_OK;
                SetWindowTextW(self->hwnd_, widen(core::new_window_title(narrow(title.str()),
                                                                         self->config_.title))
                                                .c_str());
                return S_OK;
            }).get(),
            &token);
        if (FAILED(hr)) log_warning("add_DocumentTitleChanged failed: " + hresult_text(hr));
        hr = webview_->add_ProcessFailed(
            ProcessFailed::make([weak](wv2::ICoreWebView2*,
                                       wv2::ICoreWebView2ProcessFailedEventArgs* args) -> HRESULT {
                int kind = -1;
                if (!args || FAILED(args->get_ProcessFailedKind(&kind))) return S_OK;
                // A dead page in a window of its own is closed, not left dead.
                if (kind != wv2::kBrowserProcessExited && kind != wv2::kRenderProcessExited)
                    return S_OK;
                if (const auto self = weak.lock(); self && self->hwnd_) {
                    log_warning("its page is gone (process failed kind " + std::to_string(kind) +
                                "); the window is closed");
                    PostMessageW(self->hwnd_, WM_CLOSE, 0, 0);
                }
                return S_OK;
            }).get(),
            &token);
        if (FAILED(hr)) log_warning("add_ProcessFailed failed: " + hresult_text(hr));
        // A window it opens is one more window of the same owner.
        hr = windows_.attach(webview_.get(), GetWindow(hwnd_, GW_OWNER), environment_);
        if (FAILED(hr)) log_warning("add_NewWindowRequested failed: " + hresult_text(hr));
        hr = watch_downloads(webview_.get());
        if (FAILED(hr)) log_warning("add_DownloadStarting failed: " + hresult_text(hr));
        hr = app_.page_calls().attach(webview_.get(), config_);
        // Without the message handler the page's calls would get no answer, so add_scripts then
        // leaves the interface out.
        page_calls_ = SUCCEEDED(hr);
        if (!page_calls_) log_warning("add_WebMessageReceived failed: " + hresult_text(hr));
        return true;
    }

    // The window goes to the page once its scripts are active, so its first document already
    // has the interface.
    void add_scripts() {
        std::vector<std::wstring> scripts;
        if (page_calls_) scripts = app_.page_calls().scripts(config_.label);
        // The full count is set before the first script is added. With two scripts it runs 2, 1,
        // 0, and only the completion that brings it to 0 hands the window over.
        scripts_pending_ = static_cast<int>(scripts.size());
        if (scripts.empty()) {
            hand_over();
            return;
        }
        for (const auto& script : scripts) {
            auto added = ScriptAdded::make([weak = weak_from_this()](HRESULT error, LPCWSTR) {
                if (const auto self = weak.lock(); self && self->hwnd_) self->on_script(error);
                return S_OK;
            });
            if (const HRESULT hr =
                    webview_->AddScriptToExecuteOnDocumentCreated(script.c_str(), added.get());
                FAILED(hr)) {
                log_warning("the interface script could not be added: " + hresult_text(hr));
                // Completions of scripts already added may still come; hwnd_ is null by then, so
                // they are ignored.
                close();
                return;
            }
        }
    }

    // A failure is remembered until the last completion is in. One failed script then closes the
    // window, so that no page runs with part of its interface.
    void on_script(HRESULT error) {
        if (FAILED(error)) scripts_failed_ = true;
        if (--scripts_pending_ > 0) return;
        if (scripts_failed_) {
            log_warning("the interface script could not be added");
            close();
            return;
        }
        hand_over();
    }

    // args_ stays set until the runtime has taken the web view: if put_NewWindow fails, close()
    // reaches give_up, which needs it for the refusal. After success it is null, so closing the
    // window later does not touch the answer.
    void hand_over() {
        if (!args_) return;
        if (const HRESULT hr = args_->put_NewWindow(webview_.get()); FAILED(hr)) {
            log_warning("the runtime did not take the window: " + hresult_text(hr));
            close();
            return;
        }
        if (deferral_) deferral_->Complete();
        deferral_.reset();
        args_.reset();
    }

    // A request never answered with a window gets none: never the runtime's own popup.
    void give_up() {
        if (!args_) return;
        // Set before the deferral completes, since completing it lets the runtime act on the
        // arguments.
        args_->put_Handled(TRUE);
        if (deferral_) deferral_->Complete();
        deferral_.reset();
        args_.reset();
    }

    void on_page_load(PageLoadPhase phase) {
        if (!webview_ || !hwnd_) return;
        CoString uri;
        PageLoadEvent event;
        // If the address cannot be read, the hook is still called, with url left at its default.
        if (SUCCEEDED(webview_->get_Source(uri.put()))) event.url = narrow(uri.str());
        event.phase = phase;
        app_.notify_page_load(*this, event);
    }

    // May run twice, from WM_DESTROY and again from the destructor. Close comes before the
    // references are dropped, since it ends the web view whoever else still holds one.
    void close_webview() {
        if (controller_) controller_->Close();
        webview_.reset();
        controller_.reset();
        environment_.reset();
    }

    // Last link of the size chain: the frame's WM_SIZE moves the host, the host's WM_SIZE calls
    // this, and the controller takes the host's client area.
    void resize() {
        if (!controller_ || !host_) return;
        RECT rect;
        GetClientRect(host_, &rect);
        controller_->put_Bounds(rect);
    }

    static LRESULT CALLBACK frame_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept {
        // lpCreateParams is the this pointer given to CreateWindowExW. Messages before this one,
        // and those after WM_DESTROY has cleared the pointer, find null and get the default
        // handling.
        if (msg == WM_NCCREATE) {
            const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lp);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        }
        auto* self = reinterpret_cast<PopupWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
        switch (msg) {
        case WM_SIZE:
            if (self->host_) MoveWindow(self->host_, 0, 0, LOWORD(lp), HIWORD(lp), TRUE);
            return 0;
        // Focus given to the frame is passed on, so that keys reach the page.
        case WM_SETFOCUS:
            if (self->controller_) self->controller_->MoveFocus(0);
            return 0;
        // close(), WM_CLOSE and the owner's destruction all end here. The frame gets this message
        // before its children do, so the host still exists while the controller is closed.
        case WM_DESTROY:
            // The procedure is noexcept, so an escaping exception would end the program. Caught
            // here, it still lets the handles and the back pointer be cleared.
            try {
                self->close_webview();
                self->give_up();
            } catch (...) {
            }
            self->hwnd_ = nullptr;
            self->host_ = nullptr;
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            return 0;
        // WM_CLOSE comes this way: DefWindowProcW answers it with DestroyWindow, so the close
        // button and the posted closes lead to WM_DESTROY.
        default:
            return DefWindowProcW(hwnd, msg, wp, lp);
        }
    }

    static LRESULT CALLBACK host_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept {
        if (msg == WM_NCCREATE) {
            const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lp);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        }
        auto* self = reinterpret_cast<PopupWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self && msg == WM_SIZE) {
            self->resize();
            return 0;
        }
        if (msg == WM_DESTROY) SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        return DefWindowProcW(hwnd, msg, wp, lp);
    }

    // The application and the list are held by reference and must outlive the window.
    Win32ShellApp& app_;
    PopupWindows& windows_;
    WindowConfig config_;
    // Null before open_frame and after WM_DESTROY; alive() and the callbacks go by it.
    HWND hwnd_ = nullptr;
    HWND host_ = nullptr;
    ComPtr<wv2::ICoreWebView2Environment> environment_; // the opener's
    ComPtr<wv2::ICoreWebView2Controller> controller_;
    ComPtr<wv2::ICoreWebView2> webview_;
    // Set exactly while a started request is unanswered; deferral_ keeps the runtime waiting
    // meanwhile, and is null if none could be had.
    ComPtr<wv2::ICoreWebView2NewWindowRequestedEventArgs> args_;
    ComPtr<wv2::ICoreWebView2Deferral> deferral_;
    bool page_calls_ = false;
    int scripts_pending_ = 0;
    bool scripts_failed_ = false;
};

// Works on a copy of the opener's configuration. An opener labelled "main" gives "main-popup", and
// all windows opened through this object share that label, popups of popups included.
PopupWindows::PopupWindows(Win32ShellApp& app, const WindowConfig& opener)
    : app_(app), config_(opener) {
    config_.label = opener.label + "-popup";
}

PopupWindows::~PopupWindows() { close_all(); }

// Serves the opener's web view and each popup's alike. The handler keeps the bare this pointer and
// owner handle, so both must last as long as it can be called; the environment is held by
// reference count.
HRESULT PopupWindows::attach(wv2::ICoreWebView2* webview, HWND owner,
                             const ComPtr<wv2::ICoreWebView2Environment>& environment) {
    EventRegistrationToken token;
    return webview->add_NewWindowRequested(
        NewWindowRequested::make([this, owner, environment](
                                     wv2::ICoreWebView2*,
                                     wv2::ICoreWebView2NewWindowRequestedEventArgs* args) {
            if (args) open(owner, environment, args);
            return S_OK;
        }).get(),
        &token);
}

void PopupWindows::open(HWND owner, const ComPtr<wv2::ICoreWebView2Environment>& environment,
                        wv2::ICoreWebView2NewWindowRequestedEventArgs* args) {
    // Closed windows are dropped here and not when they close, as their own code may still be
    // running then.
    std::erase_if(windows_, [](const auto& w) { return !w->alive(); });
    std::optional<int> asked_width;
    std::optional<int> asked_height;
    ComPtr<wv2::ICoreWebView2WindowFeatures> features;
    BOOL has_size = FALSE;
    if (SUCCEEDED(args->get_WindowFeatures(features.put())) && features &&
        SUCCEEDED(features->get_HasSize(&has_size)) && has_size) {
        // Each side is checked alone: a width of 3000000000 is above INT_MAX (2147483647) and
        // stays unset, while a height of 600 is still passed on.
        UINT32 w = 0;
        UINT32 h = 0;
        // Beyond int they are nonsense; the rule then takes its default.
        if (SUCCEEDED(features->get_Width(&w)) && w <= INT_MAX) asked_width = static_cast<int>(w);
        if (SUCCEEDED(features->get_Height(&h)) && h <= INT_MAX) asked_height = static_cast<int>(h);
    }
    // Never larger than the opener as it is now.
    RECT opener = {};
    // A client rectangle starts at 0, 0, so right and bottom are its width and height. For a
    // request from a popup this measures the popup's owner, not the popup.
    GetClientRect(owner, &opener);
    const auto size =
        core::new_window_size(asked_width, asked_height, {opener.right, opener.bottom});
    const auto width = static_cast<UINT32>(size.width);
    const auto height = static_cast<UINT32>(size.height);
    ComPtr<wv2::ICoreWebView2Deferral> deferral;
    if (const HRESULT hr = args->GetDeferral(deferral.put()); FAILED(hr)) deferral.reset();
    auto window = std::make_shared<PopupWindow>(app_, *this, config_);
    // The list must hold the window: the callbacks do so only weakly, and it would otherwise be
    // destroyed when this function returns.
    windows_.push_back(window);
    if (!window->start(owner, environment, args, std::move(deferral), width, height))
        window->close();
}

// The list is moved out first, so that closing a window, which runs window procedures and runtime
// calls, cannot change the vector being walked. The objects are released when the local vector
// goes.
void PopupWindows::close_all() {
    auto windows = std::move(windows_);
    windows_.clear();
    for (auto& w : windows)
        w->close();
}

// Closed windows that still wait in the list for the next open are not counted.
std::size_t PopupWindows::open_count() const {
    return static_cast<std::size_t>(
        std::count_if(windows_.begin(), windows_.end(), [](const auto& w) { return w->alive(); }));
}

} // namespace shell::win32
