// The WebView2 interfaces as the runtime presents them, declared for the test double from
// the documented ABI (IIDs, slot order). Slots the double has no behaviour for are fillers
// that record an unexpected call, so a host calling the wrong slot shows up in the log.
#pragma once

#include <windows.h>

#include <objidl.h>
#include <string>

namespace wv2double {

// Records a call the double does not expect; defined in the double.
HRESULT unexpected(const char* iface, int slot);

// n is used twice: pasted into the method name and passed as the slot to report. It does not place
// the method; declaration order does, so n has to equal the real position, counting from 3 because
// IUnknown fills 0 to 2. A number already used in a base would override that base's slot instead
// of adding one, and every later method would move up by one.
#define FILLER(iface, n)                                                                           \
    virtual HRESULT STDMETHODCALLTYPE filler_##n() { return unexpected(iface, n); }

// Has the layout of the Windows EventRegistrationToken, one 64-bit value. The add_ methods write
// it through a pointer and the remove_ methods take it by value, so its size is part of the call's
// ABI.
struct Token {
    long long value;
};

// --- host-implemented interfaces the double calls ---

struct IOptions : IUnknown {
    // Slot 3, the first after IUnknown. The host owns this object and the double is the caller, so
    // by the COM convention the string returned here is allocated by the host with CoTaskMemAlloc
    // and freed by the double.
    virtual HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR*) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Language(LPWSTR*) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR*) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL*) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) = 0;
};
// Options2, 3, 5, 6, 8 share one shape: a BOOL or enum getter at slot 3.
struct IOptionsBool : IUnknown {
    // BOOL is a 32-bit int, the same width as a WebView2 enum, so one signature can read either.
    // The vtable cannot tell the options interfaces apart; only the IID asked for in
    // QueryInterface does.
    virtual HRESULT STDMETHODCALLTYPE get(BOOL*) = 0;
    virtual HRESULT STDMETHODCALLTYPE put(BOOL) = 0;
};
// The count and the array travel together. The getter hands over both the array and a reference on
// each element, so its caller releases every element and then frees the array with CoTaskMemFree.
// Elements are typed as IUnknown here, which leaves the pointer's ABI unchanged.
struct IOptions4 : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(UINT32*, IUnknown***) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(UINT32, IUnknown**) = 0;
};
// The enums are passed as int, which has the same 32-bit size. Both properties are get/put pairs,
// filling slots 3 to 6 in this order.
struct IOptions7 : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_ChannelSearchKind(int*) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ChannelSearchKind(int) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ReleaseChannels(int*) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ReleaseChannels(int) = 0;
};

// The completion handlers below take these types by pointer, while IEnvironment in turn takes a
// completion handler, so the names have to exist before either side is defined.
struct IEnvironment;
struct IController;
struct IWebView;

// Success or failure arrives in the HRESULT, and the pointer is useful only on success. It is
// borrowed for the length of the call, so a host that keeps it must AddRef it.
struct IEnvCompleted : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT, IEnvironment*) = 0;
};
struct IControllerCompleted : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT, IController*) = 0;
};
// ExecuteScript, AddScript... and CallDevToolsProtocolMethod completions
struct IStringCompleted : IUnknown {
    // The string's meaning depends on the call being completed: a JSON result for ExecuteScript,
    // the script's id for AddScriptToExecuteOnDocumentCreated, the JSON reply for
    // CallDevToolsProtocolMethod.
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT, LPCWSTR) = 0;
};
// One type can stand for them all because each has a single Invoke taking two pointers. A host
// built against the real header uses args as the event's own interface, so the double must pass a
// pointer with that vtable, not just some IUnknown.
struct IEventHandler : IUnknown { // every (sender, args) event handler
    virtual HRESULT STDMETHODCALLTYPE Invoke(IWebView*, IUnknown*) = 0;
};

// --- runtime objects the double implements ---

struct IResponse : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Content(IStream**) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Content(IStream*) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Headers(IUnknown**) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_StatusCode(int*) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_StatusCode(int) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR*) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR) = 0;
};

struct IEnvironment : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(HWND, IControllerCompleted*) = 0;
    // After the content stream and status code come two strings of the same type: the reason
    // phrase, then the headers. Swapping them would still compile.
    virtual HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream*, int, LPCWSTR, LPCWSTR,
                                                                IResponse**) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR*) = 0;
    // The handler is an IEventHandler whose sender is this environment.
    virtual HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(IEventHandler*, Token*) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(Token) = 0;
};

// Same vtable shape as IEventHandler, but with the sender typed as the environment, so no cast is
// needed to pass it.
struct IEnvironmentEventHandler : IUnknown { // (environment, args) event handlers
    virtual HRESULT STDMETHODCALLTYPE Invoke(IEnvironment*, IUnknown*) = 0;
};

// Environment2 to 4's slots, then Environment5's.
struct IEnvironment5 : IEnvironment {
    // IEnvironment's five methods fill slots 3 to 7, so numbering resumes at 8. Each newer version
    // only appends to the one before, which lets a single object answer for the older interfaces
    // too.
    FILLER("Environment", 8)
    FILLER("Environment", 9)
    FILLER("Environment", 10)
    FILLER("Environment", 11)
    virtual HRESULT STDMETHODCALLTYPE add_BrowserProcessExited(IEnvironmentEventHandler*,
                                                               Token*) = 0;   // 12
    virtual HRESULT STDMETHODCALLTYPE remove_BrowserProcessExited(Token) = 0; // 13
};

struct IProcessInfosCompleted : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT, IUnknown*) = 0;
};

// Environment6 to 12's slots, then Environment13's process list.
struct IEnvironment13 : IEnvironment5 {
    // Eleven fillers, 14 to 24, bring the next method to slot 25. Dropping one would put it at 24,
    // and a host calling 25 would run past the declared methods.
    FILLER("Environment", 14)
    FILLER("Environment", 15)
    FILLER("Environment", 16)
    FILLER("Environment", 17)
    FILLER("Environment", 18)
    FILLER("Environment", 19)
    FILLER("Environment", 20)
    FILLER("Environment", 21)
    FILLER("Environment", 22)
    FILLER("Environment", 23)
    FILLER("Environment", 24)
    virtual HRESULT STDMETHODCALLTYPE GetProcessExtendedInfos(IProcessInfosCompleted*) = 0; // 25
};

struct IController : IUnknown {
    // The getter half of a property whose setter follows in slot 4; reading it back counts as an
    // unexpected call. Slot 5 does the same for the bounds.
    FILLER("Controller", 3)
    virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL) = 0;
    FILLER("Controller", 5)
    virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT) = 0;
    FILLER("Controller", 7)
    FILLER("Controller", 8)
    FILLER("Controller", 9)
    FILLER("Controller", 10)
    FILLER("Controller", 11)
    virtual HRESULT STDMETHODCALLTYPE MoveFocus(int) = 0;
    FILLER("Controller", 13)
    FILLER("Controller", 14)
    FILLER("Controller", 15)
    FILLER("Controller", 16)
    FILLER("Controller", 17)
    FILLER("Controller", 18)
    FILLER("Controller", 19)
    FILLER("Controller", 20)
    FILLER("Controller", 21)
    FILLER("Controller", 22)
    virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0; // 23
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
    // Returned interface pointers carry a reference by COM rules: the double adds one before
    // handing out the view, and the host releases it.
    virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(IWebView**) = 0;
    // ICoreWebView2Controller2 to 4
    FILLER("Controller2", 26)
    FILLER("Controller2", 27)
    FILLER("Controller3", 28)
    FILLER("Controller3", 29)
    FILLER("Controller3", 30)
    FILLER("Controller3", 31)
    FILLER("Controller3", 32)
    FILLER("Controller3", 33)
    FILLER("Controller3", 34)
    FILLER("Controller3", 35)
    virtual HRESULT STDMETHODCALLTYPE get_AllowExternalDrop(BOOL*) = 0; // 36
    virtual HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL) = 0;  // 37
};

// ICoreWebView2DevToolsProtocolEventReceiver
struct IDevToolsReceiver : IUnknown {
    // The sender passed to this handler is the web view, not the receiver, which is why the common
    // IEventHandler fits.
    virtual HRESULT STDMETHODCALLTYPE add_DevToolsProtocolEventReceived(IEventHandler*,
                                                                        Token*) = 0;   // 3
    virtual HRESULT STDMETHODCALLTYPE remove_DevToolsProtocolEventReceived(Token) = 0; // 4
};

struct IWebView : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Settings(IUnknown**) = 0;                       // 3
    virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR*) = 0;                            // 4
    virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR) = 0;                              // 5
    virtual HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR) = 0;                      // 6
    virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(IEventHandler*, Token*) = 0; // 7
    // Takes the token that the matching add_ call wrote; the same pairing holds for the other
    // events below.
    virtual HRESULT STDMETHODCALLTYPE remove_NavigationStarting(Token) = 0;               // 8
    virtual HRESULT STDMETHODCALLTYPE add_ContentLoading(IEventHandler*, Token*) = 0;     // 9
    virtual HRESULT STDMETHODCALLTYPE remove_ContentLoading(Token) = 0;                   // 10
    FILLER("WebView", 11)
    FILLER("WebView", 12)
    FILLER("WebView", 13)
    FILLER("WebView", 14)
    virtual HRESULT STDMETHODCALLTYPE add_NavigationCompleted(IEventHandler*, Token*) = 0; // 15
    virtual HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(Token) = 0;               // 16
    FILLER("WebView", 17)
    FILLER("WebView", 18)
    FILLER("WebView", 19)
    FILLER("WebView", 20)
    FILLER("WebView", 21)
    FILLER("WebView", 22)
    FILLER("WebView", 23)
    FILLER("WebView", 24)
    virtual HRESULT STDMETHODCALLTYPE add_ProcessFailed(IEventHandler*, Token*) = 0; // 25
    virtual HRESULT STDMETHODCALLTYPE remove_ProcessFailed(Token) = 0;               // 26
    virtual HRESULT STDMETHODCALLTYPE
    AddScriptToExecuteOnDocumentCreated(LPCWSTR, IStringCompleted*) = 0; // 27
    // This slot removes a script added through slot 27, so a host that tries to do so is recorded
    // as making an unexpected call.
    FILLER("WebView", 28)
    virtual HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR, IStringCompleted*) = 0; // 29
    FILLER("WebView", 30)
    FILLER("WebView", 31)
    virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR) = 0; // 32
    FILLER("WebView", 33)
    virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(IEventHandler*, Token*) = 0; // 34
    virtual HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(Token) = 0;               // 35
    // The first string is the protocol method's name, the second its parameters as JSON.
    virtual HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(LPCWSTR, LPCWSTR,
                                                                 IStringCompleted*) = 0; // 36
    FILLER("WebView", 37)
    FILLER("WebView", 38)
    FILLER("WebView", 39)
    FILLER("WebView", 40)
    FILLER("WebView", 41)
    virtual HRESULT STDMETHODCALLTYPE
    GetDevToolsProtocolEventReceiver(LPCWSTR,
                                     IDevToolsReceiver**) = 0; // 42
    FILLER("WebView", 43)
    virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested(IEventHandler*, Token*) = 0;   // 44
    virtual HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(Token) = 0;                 // 45
    virtual HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(IEventHandler*, Token*) = 0; // 46
    virtual HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(Token) = 0;               // 47
    virtual HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR*) = 0;                       // 48
    FILLER("WebView", 49)
    FILLER("WebView", 50)
    FILLER("WebView", 51)
    FILLER("WebView", 52)
    FILLER("WebView", 53)
    FILLER("WebView", 54)
    virtual HRESULT STDMETHODCALLTYPE add_WebResourceRequested(IEventHandler*, Token*) = 0; // 55
    virtual HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(Token) = 0;               // 56
    // The int is the resource context enum. WebResourceRequested is raised only for requests that
    // match a filter added here, so registering a handler in slot 55 is not enough by itself.
    virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR, int) = 0;      // 57
    FILLER("WebView", 58)
    virtual HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(IEventHandler*, Token*) = 0; // 59
    virtual HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(Token) = 0;               // 60
    // ICoreWebView2_2 to _4
    FILLER("WebView2", 61)
    FILLER("WebView2", 62)
    FILLER("WebView2", 63)
    FILLER("WebView2", 64)
    FILLER("WebView2", 65)
    FILLER("WebView2", 66)
    FILLER("WebView2", 67)
    FILLER("WebView3", 68)
    FILLER("WebView3", 69)
    FILLER("WebView3", 70)
    FILLER("WebView3", 71)
    FILLER("WebView3", 72)
    FILLER("WebView4", 73)
    FILLER("WebView4", 74)
    virtual HRESULT STDMETHODCALLTYPE add_DownloadStarting(IEventHandler*, Token*) = 0; // 75
    virtual HRESULT STDMETHODCALLTYPE remove_DownloadStarting(Token) = 0;               // 76
};

// ICoreWebView2Deferral
struct IDeferral : IUnknown {
    // Called by the host once it has finished with an event it deferred, which may be after its
    // handler has returned.
    virtual HRESULT STDMETHODCALLTYPE Complete() = 0;
};

} // namespace wv2double
