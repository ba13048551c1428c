// COM handlers made from callables. Invoke is noexcept: an exception from the callable is
// logged and becomes E_FAIL instead of unwinding into the runtime.
#pragma once

#include <functional>
#include <utility>

#include "core/log.h"
#include "win32/com_object.h"
#include "win32/com_ptr.h"
#include "win32/text.h"
#include "win32/webview2.h"

namespace shell::win32 {

// Args must match the parameters of the interface's Invoke exactly, or the override does not
// compile. ScriptCompleted, for example, names HRESULT and LPCWSTR, so its callable takes the
// script's status and its result text. The base supplies reference counting and QueryInterface for
// the one interface.
template <typename Interface, typename... Args> class Handler final : public ComObject<Interface> {
public:
    // Whatever the callable captures is moved in with it and lives as long as the handler.
    explicit Handler(std::function<HRESULT(Args...)> fn) : fn_(std::move(fn)) {}

    // Interface pointers among the arguments are borrowed for the length of the call. A callable
    // that keeps one for later has to take its own reference with ComPtr::retain.
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) noexcept override {
        try {
            // An empty callable counts as success; calling it would throw std::bad_function_call
            // and end up as E_FAIL below.
            return fn_ ? fn_(args...) : S_OK;
        } catch (...) {
            // An exception thrown in this block would itself end the process, since Invoke is
            // noexcept.
            core::log_printf(core::LogLevel::error, "webview: a handler failed: %s",
                             current_exception_text());
            return E_FAIL;
        }
    }

    // The returned pointer holds the only reference. An event source that keeps the handler adds
    // its own, so callers can pass make(...).get() and let the temporary go at the end of the
    // statement: the count runs 1, 2, then back to 1, and the source's final Release deletes the
    // handler.
    static ComPtr<Interface> make(std::function<HRESULT(Args...)> fn) {
        // A new object already starts with a count of 1, so it is adopted. Using retain here would
        // make it 2, and the handler would never be freed.
        return ComPtr<Interface>::adopt(new Handler(std::move(fn)));
    }

private:
    // Destroyed on the last Release, along with its captures. Capturing an owning pointer to the
    // object that holds this handler would form a cycle in which neither is freed.
    std::function<HRESULT(Args...)> fn_;
};

using EnvironmentCompleted =
    Handler<wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
            wv2::ICoreWebView2Environment*>;
using ControllerCompleted = Handler<wv2::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                    HRESULT, wv2::ICoreWebView2Controller*>;
using ScriptCompleted = Handler<wv2::ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>;
using ScriptAdded = Handler<wv2::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                            HRESULT, LPCWSTR>;
using DevToolsCompleted =
    Handler<wv2::ICoreWebView2CallDevToolsProtocolMethodCompletedHandler, HRESULT, LPCWSTR>;
using DevToolsEventReceived =
    Handler<wv2::ICoreWebView2DevToolsProtocolEventReceivedEventHandler, wv2::ICoreWebView2*,
            wv2::ICoreWebView2DevToolsProtocolEventReceivedEventArgs*>;
using NavigationStarting =
    Handler<wv2::ICoreWebView2NavigationStartingEventHandler, wv2::ICoreWebView2*,
            wv2::ICoreWebView2NavigationStartingEventArgs*>;
using ProcessFailed = Handler<wv2::ICoreWebView2ProcessFailedEventHandler, wv2::ICoreWebView2*,
                              wv2::ICoreWebView2ProcessFailedEventArgs*>;
using ContentLoading = Handler<wv2::ICoreWebView2ContentLoadingEventHandler, wv2::ICoreWebView2*,
                               wv2::ICoreWebView2ContentLoadingEventArgs*>;
using NavigationCompleted =
    Handler<wv2::ICoreWebView2NavigationCompletedEventHandler, wv2::ICoreWebView2*,
            wv2::ICoreWebView2NavigationCompletedEventArgs*>;
using WebMessageReceived =
    Handler<wv2::ICoreWebView2WebMessageReceivedEventHandler, wv2::ICoreWebView2*,
            wv2::ICoreWebView2WebMessageReceivedEventArgs*>;
using NewBrowserVersionAvailable = Handler<wv2::ICoreWebView2NewBrowserVersionAvailableEventHandler,
                                           wv2::ICoreWebView2Environment*, IUnknown*>;
using BrowserProcessExited =
    Handler<wv2::ICoreWebView2BrowserProcessExitedEventHandler, wv2::ICoreWebView2Environment*,
            wv2::ICoreWebView2BrowserProcessExitedEventArgs*>;
using ProcessInfosCompleted = Handler<wv2::ICoreWebView2GetProcessExtendedInfosCompletedHandler,
                                      HRESULT, wv2::ICoreWebView2ProcessExtendedInfoCollection*>;
using WebResourceRequested =
    Handler<wv2::ICoreWebView2WebResourceRequestedEventHandler, wv2::ICoreWebView2*,
            wv2::ICoreWebView2WebResourceRequestedEventArgs*>;

using NewWindowRequested =
    Handler<wv2::ICoreWebView2NewWindowRequestedEventHandler, wv2::ICoreWebView2*,
            wv2::ICoreWebView2NewWindowRequestedEventArgs*>;
using WindowCloseRequested =
    Handler<wv2::ICoreWebView2WindowCloseRequestedEventHandler, wv2::ICoreWebView2*, IUnknown*>;
using DocumentTitleChanged =
    Handler<wv2::ICoreWebView2DocumentTitleChangedEventHandler, wv2::ICoreWebView2*, IUnknown*>;
using DownloadStarting = Handler<wv2::ICoreWebView2DownloadStartingEventHandler,
                                 wv2::ICoreWebView2*, wv2::ICoreWebView2DownloadStartingEventArgs*>;
using DownloadStateChanged = Handler<wv2::ICoreWebView2StateChangedEventHandler,
                                     wv2::ICoreWebView2DownloadOperation*, IUnknown*>;

} // namespace shell::win32
