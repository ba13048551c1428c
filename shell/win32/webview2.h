// Our own declarations of the WebView2 COM interfaces the backend uses. Slot order and IIDs
// are the runtime's ABI: every interface lists all of its slots in order, including the ones
// we never call, so the vtables line up. No virtual destructors (they would add slots).
#pragma once

#include <windows.h>

#include <eventtoken.h>
#include <objidl.h>

namespace shell::win32::wv2 {

// Declared ahead because the handler interfaces below take pointers to these before their slots
// are listed.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2Settings;
struct ICoreWebView2WebResourceResponse;

using Unknown = IUnknown; // args and handlers we never look into

// As the context of AddWebResourceRequestedFilter this matches requests for every kind of
// resource.
enum : int { kResourceContextAll = 0 };

// --- Host-implemented: environment options ------------------------------------------------

struct ICoreWebView2EnvironmentOptions : IUnknown {
    // The runtime calls the getters on the host's object while it creates an environment. A
    // returned string must come from CoTaskMemAlloc, because the caller frees it with
    // CoTaskMemFree.
    virtual HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) = 0;
    // A version string naming the runtime version the host expects to be compatible with.
    virtual HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) = 0;
    // BOOL is a four-byte int. With a C++ bool here the two sides would disagree on how many bytes
    // the getter writes through the pointer.
    virtual HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) = 0;
};

// The numbered options interfaces derive from IUnknown and not from one another, unlike the
// settings further down. An object that offers several has a separate vtable for each, and
// QueryInterface must hand out the matching pointer.
struct ICoreWebView2EnvironmentOptions2 : IUnknown {
    // TRUE keeps other processes from opening an environment on the same user data folder.
    virtual HRESULT STDMETHODCALLTYPE get_ExclusiveUserDataFolderAccess(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ExclusiveUserDataFolderAccess(BOOL value) = 0;
};

struct ICoreWebView2EnvironmentOptions3 : IUnknown {
    // TRUE leaves crash dumps with the host; they are not sent to Microsoft.
    virtual HRESULT STDMETHODCALLTYPE get_IsCustomCrashReportingEnabled(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IsCustomCrashReportingEnabled(BOOL value) = 0;
};

// Scheme registrations are never made; the type stays opaque.
struct ICoreWebView2CustomSchemeRegistration;

struct ICoreWebView2EnvironmentOptions4 : IUnknown {
    // Triple pointer: the callee hands back the address of an array of interface pointers, with
    // its length in count. An empty set is a count of 0.
    virtual HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(
        UINT32* count, ICoreWebView2CustomSchemeRegistration*** registrations) = 0;
    // One level of pointer less than the getter, since here the caller supplies the array.
    virtual HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(
        UINT32 count, ICoreWebView2CustomSchemeRegistration** registrations) = 0;
};

struct ICoreWebView2EnvironmentOptions5 : IUnknown {
    // Belongs to the environment, so it is decided before a web view exists.
    virtual HRESULT STDMETHODCALLTYPE get_EnableTrackingPrevention(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_EnableTrackingPrevention(BOOL value) = 0;
};

struct ICoreWebView2EnvironmentOptions6 : IUnknown {
    // Extensions can be used in an environment only if this was TRUE when it was created.
    virtual HRESULT STDMETHODCALLTYPE get_AreBrowserExtensionsEnabled(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_AreBrowserExtensionsEnabled(BOOL value) = 0;
};

struct ICoreWebView2EnvironmentOptions7 : IUnknown {
    // An enum of the runtime's, passed as int. Enums have int's size in this ABI, so the slot's
    // signature stays the same.
    virtual HRESULT STDMETHODCALLTYPE get_ChannelSearchKind(int* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ChannelSearchKind(int value) = 0;
    // A bit mask of channels, not a single choice: several can be allowed at once.
    virtual HRESULT STDMETHODCALLTYPE get_ReleaseChannels(int* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ReleaseChannels(int value) = 0;
};

struct ICoreWebView2EnvironmentOptions8 : IUnknown {
    // Another runtime enum passed as int, fixed for the environment when it is created.
    virtual HRESULT STDMETHODCALLTYPE get_ScrollBarStyle(int* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ScrollBarStyle(int value) = 0;
};

// --- Host-implemented: completion and event handlers ---------------------------------------

struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : IUnknown {
    // Called when the asynchronous creation ends. Check error before result, which is null on
    // failure. The pointer is borrowed for the call: a handler that keeps it must AddRef.
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT error, ICoreWebView2Environment* result) = 0;
};

struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : IUnknown {
    // Arrives through the message loop of the thread that asked, so that thread must go on pumping
    // messages and must not block waiting for it. As above, result needs an AddRef to outlive the
    // call.
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT error, ICoreWebView2Controller* result) = 0;
};

struct ICoreWebView2ExecuteScriptCompletedHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT error, LPCWSTR result) = 0;
};

struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler : IUnknown {
    // The id is what RemoveScriptToExecuteOnDocumentCreated takes; copy it here if the script is
    // ever to be removed.
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT error, LPCWSTR id) = 0;
};

struct ICoreWebView2CallDevToolsProtocolMethodCompletedHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT error, LPCWSTR result) = 0;
};

struct ICoreWebView2NavigationStartingEventArgs;
// Stays incomplete in this header: a handler receives the pointer but can call nothing on it until
// its slots are declared.
struct ICoreWebView2ContentLoadingEventArgs;
struct ICoreWebView2NavigationCompletedEventArgs;
struct ICoreWebView2ProcessFailedEventArgs;
struct ICoreWebView2WebMessageReceivedEventArgs;
struct ICoreWebView2WebResourceRequestedEventArgs;

// The event handlers share one shape: the web view that raised the event, then its arguments. Both
// are borrowed for the call, and the runtime holds a reference to the handler while it is
// registered.
struct ICoreWebView2NavigationStartingEventHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2NavigationStartingEventArgs* args) = 0;
};

// The kind in the arguments decides what can still be done with the sender; see the values further
// down.
struct ICoreWebView2ProcessFailedEventHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2ProcessFailedEventArgs* args) = 0;
};

// Comes between the start and the completion of a navigation, before the scripts of the new
// document run.
struct ICoreWebView2ContentLoadingEventHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2ContentLoadingEventArgs* args) = 0;
};

// Also raised for navigations that failed, so the arrival of this event alone does not mean that a
// page is showing.
struct ICoreWebView2NavigationCompletedEventHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2NavigationCompletedEventArgs* args) = 0;
};

// Raised when the page calls window.chrome.webview.postMessage.
struct ICoreWebView2WebMessageReceivedEventHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2WebMessageReceivedEventArgs* args) = 0;
};

// Raised for requests that match a filter added with AddWebResourceRequestedFilter; registering
// the handler alone brings no events.
struct ICoreWebView2WebResourceRequestedEventHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2WebResourceRequestedEventArgs* args) = 0;
};

// A DevTools protocol event's parameters, as one JSON object.
struct ICoreWebView2DevToolsProtocolEventReceivedEventArgs : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_ParameterObjectAsJson(LPWSTR* json) = 0;
};

struct ICoreWebView2DevToolsProtocolEventReceivedEventHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE
    Invoke(ICoreWebView2* sender, ICoreWebView2DevToolsProtocolEventReceivedEventArgs* args) = 0;
};

// One DevTools protocol event of a web view; its domain must be enabled for it to come.
struct ICoreWebView2DevToolsProtocolEventReceiver : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE add_DevToolsProtocolEventReceived(
        ICoreWebView2DevToolsProtocolEventReceivedEventHandler* h, EventRegistrationToken* t) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    remove_DevToolsProtocolEventReceived(EventRegistrationToken t) = 0;
};

struct ICoreWebView2NewBrowserVersionAvailableEventHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2Environment* sender, IUnknown* args) = 0;
};

// --- Runtime objects -------------------------------------------------------------------------

struct ICoreWebView2Environment : IUnknown {
    // The HRESULT returned here covers starting the creation. Whether it succeeded comes later,
    // through the handler.
    virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;
    // The headers are one string with a line break between entries. The response comes back with a
    // reference that the caller must release.
    virtual HRESULT STDMETHODCALLTYPE
    CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                              ICoreWebView2WebResourceResponse** response) = 0;
    // The caller frees the string with CoTaskMemFree, as for the other LPWSTR results of runtime
    // objects.
    virtual HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) = 0;
    // Unknown stands in for the handler's real type. A pointer takes the same room whatever it
    // points to, so the slot still lines up; give it the proper interface before registering a
    // handler.
    virtual HRESULT STDMETHODCALLTYPE
    add_NewBrowserVersionAvailable(Unknown* handler, EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    remove_NewBrowserVersionAvailable(EventRegistrationToken token) = 0;
};

struct ICoreWebView2BrowserProcessExitedEventArgs : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_BrowserProcessExitKind(int* kind) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* id) = 0;
};

struct ICoreWebView2BrowserProcessExitedEventHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2Environment* sender,
                                             ICoreWebView2BrowserProcessExitedEventArgs* args) = 0;
};

// Environment2 to 4's slots come first; only the exit event is used.
struct ICoreWebView2Environment5 : ICoreWebView2Environment {
    virtual HRESULT STDMETHODCALLTYPE CreateWebResourceRequest(LPCWSTR uri, LPCWSTR method,
                                                               IStream* body, LPCWSTR headers,
                                                               Unknown** request) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2CompositionController(HWND parent,
                                                                              Unknown* handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2PointerInfo(Unknown** info) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAutomationProviderForWindow(HWND hwnd,
                                                                     Unknown** provider) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_BrowserProcessExited(
        ICoreWebView2BrowserProcessExitedEventHandler* handler, EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_BrowserProcessExited(EventRegistrationToken token) = 0;
};

// The processes of the data folder, and the frames each renderer runs.
struct ICoreWebView2ProcessInfo : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_ProcessId(INT32* id) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Kind(int* kind) = 0;
};
enum : int { kProcessKindRenderer = 1, kFrameKindMainFrame = 1 };

struct ICoreWebView2FrameInfo : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* name) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) = 0;
};

struct ICoreWebView2FrameInfo2 : ICoreWebView2FrameInfo {
    virtual HRESULT STDMETHODCALLTYPE get_ParentFrameInfo(ICoreWebView2FrameInfo** parent) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_FrameId(UINT32* id) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_FrameKind(int* kind) = 0;
};

struct ICoreWebView2FrameInfoCollectionIterator : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_HasCurrent(BOOL* has) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurrent(ICoreWebView2FrameInfo** frame) = 0;
    virtual HRESULT STDMETHODCALLTYPE MoveNext(BOOL* has_next) = 0;
};

struct ICoreWebView2FrameInfoCollection : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE
    GetIterator(ICoreWebView2FrameInfoCollectionIterator** iterator) = 0;
};

struct ICoreWebView2ProcessExtendedInfo : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_ProcessInfo(ICoreWebView2ProcessInfo** info) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    get_AssociatedFrameInfos(ICoreWebView2FrameInfoCollection** frames) = 0;
};

struct ICoreWebView2ProcessExtendedInfoCollection : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Count(UINT32* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index,
                                                      ICoreWebView2ProcessExtendedInfo** info) = 0;
};

struct ICoreWebView2GetProcessExtendedInfosCompletedHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE
    Invoke(HRESULT error, ICoreWebView2ProcessExtendedInfoCollection* result) = 0;
};

// Environment6 to 12's slots come first; only the process list is used.
struct ICoreWebView2Environment13 : ICoreWebView2Environment5 {
    virtual HRESULT STDMETHODCALLTYPE CreatePrintSettings(Unknown** settings) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_UserDataFolder(LPWSTR* folder) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_ProcessInfosChanged(Unknown* handler,
                                                              EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_ProcessInfosChanged(EventRegistrationToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetProcessInfos(Unknown** infos) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateContextMenuItem(LPCWSTR label, IStream* icon, int kind,
                                                            Unknown** item) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2ControllerOptions(Unknown** options) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2ControllerWithOptions(HWND parent,
                                                                              Unknown* options,
                                                                              Unknown* handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2CompositionControllerWithOptions(
        HWND parent, Unknown* options, Unknown* handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_FailureReportFolderPath(LPWSTR* folder) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateSharedBuffer(UINT64 size, Unknown** buffer) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    GetProcessExtendedInfos(ICoreWebView2GetProcessExtendedInfosCompletedHandler* handler) = 0;
};

// The hosting side of a web view: its place in the parent window, visibility, zoom and focus. The
// page itself is reached through get_CoreWebView2.
struct ICoreWebView2Controller : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) = 0;
    // The runtime does not learn by itself that the parent was minimized or hidden. FALSE lets it
    // save the work of drawing.
    virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) = 0;
    // In the parent's client coordinates. The web view does not follow its parent's size, so this
    // has to be called again after a resize.
    virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* factor) = 0;
    // A factor, not a percentage: 1.5 shows the page at 150%.
    virtual HRESULT STDMETHODCALLTYPE put_ZoomFactor(double factor) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(Unknown* h,
                                                            EventRegistrationToken* t) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken t) = 0;
    // Changes both together, which spares the page a layout with the new size and the old zoom.
    virtual HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double factor) = 0;
    // The reason is 0 when the program moves the focus, 1 for moving forward as with Tab and 2 for
    // moving backward. It decides which element of the page receives the focus.
    virtual HRESULT STDMETHODCALLTYPE MoveFocus(int reason) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(Unknown* h,
                                                             EventRegistrationToken* t) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken t) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_GotFocus(Unknown* h, EventRegistrationToken* t) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken t) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_LostFocus(Unknown* h, EventRegistrationToken* t) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken t) = 0;
    // Raised for accelerator keys pressed while the web view has the focus, which the parent
    // window's own key handling does not see.
    virtual HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(Unknown* h,
                                                                EventRegistrationToken* t) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken t) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) = 0;
    // Moves the web view to another window without creating it again.
    virtual HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parent) = 0;
    // To be called when the parent moves, so that popups and dialogs the web view places on the
    // screen appear in the right spot.
    virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;
    // Ends the web view even while references to it remain, and releases its event handlers, which
    // breaks reference cycles running through them. Calls made on the web view afterwards fail.
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
    // Hands back a counted reference, which the caller releases.
    virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** webview) = 0;
};

struct ICoreWebView2 : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(
        ICoreWebView2NavigationStartingEventHandler* h, EventRegistrationToken* t) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken t) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* h,
                                                         EventRegistrationToken* t) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken t) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_SourceChanged(Unknown* h, EventRegistrationToken* t) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken t) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_HistoryChanged(Unknown* h, EventRegistrationToken* t) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventRegistrationToken t) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_NavigationCompleted(
        ICoreWebView2NavigationCompletedEventHandler* h, EventRegistrationToken* t) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken t) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(Unknown* h,
                                                                  EventRegistrationToken* t) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventRegistrationToken t) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(Unknown* h,
                                                                   EventRegistrationToken* t) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(EventRegistrationToken t) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(Unknown* h,
                                                              EventRegistrationToken* t) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken t) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_PermissionRequested(Unknown* h,
                                                              EventRegistrationToken* t) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken t) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* h,
                                                        EventRegistrationToken* t) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken t) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* h) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* h) = 0;
    virtual HRESULT STDMETHODCALLTYPE CapturePreview(int format, IStream* stream, Unknown* h) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reload() = 0;
    virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) = 0;
    virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(
        ICoreWebView2WebMessageReceivedEventHandler* h, EventRegistrationToken* t) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken t) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    CallDevToolsProtocolMethod(LPCWSTR method, LPCWSTR params,
                               ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* h) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* pid) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GoBack() = 0;
    virtual HRESULT STDMETHODCALLTYPE GoForward() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(
        LPCWSTR name, ICoreWebView2DevToolsProtocolEventReceiver** r) = 0;
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
    virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested(Unknown* h,
                                                             EventRegistrationToken* t) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken t) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(Unknown* h,
                                                               EventRegistrationToken* t) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken t) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR name, VARIANT* object) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR name) = 0;
    virtual HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() = 0;
    virtual HRESULT STDMETHODCALLTYPE
    add_ContainsFullScreenElementChanged(Unknown* h, EventRegistrationToken* t) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    remove_ContainsFullScreenElementChanged(EventRegistrationToken t) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_WebResourceRequested(
        ICoreWebView2WebResourceRequestedEventHandler* h, EventRegistrationToken* t) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken t) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, int context) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(LPCWSTR uri,
                                                                       int context) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(Unknown* h,
                                                               EventRegistrationToken* t) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken t) = 0;
};

struct ICoreWebView2Settings : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL* v) = 0;
    // As with the other settings, set it before navigating: a change applies from the next
    // navigation, not to the page already loaded.
    virtual HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL v) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL* v) = 0;
    // Covers both directions: when FALSE, messages from the page are dropped and the
    // PostWebMessage calls fail.
    virtual HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL v) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL* v) = 0;
    // FALSE suppresses alert, confirm and prompt and raises ScriptDialogOpening in their place.
    virtual HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL v) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL* v) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL v) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* v) = 0;
    // Governs what the user can open by menu or keyboard.
    virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL v) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL* v) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL v) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL* v) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL v) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL* v) = 0;
    // Concerns zooming by the user, with Ctrl and the wheel for example; put_ZoomFactor on the
    // controller still works.
    virtual HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL v) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsBuiltInErrorPageEnabled(BOOL* v) = 0;
    // FALSE leaves a blank page after a failed navigation or a renderer exit, in place of the
    // runtime's error page.
    virtual HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL v) = 0;
};

// From here each version derives from the one before, so its vtable begins with the older slots.
// Settings has 18 methods after IUnknown's 3, which puts get_UserAgent at slot 21. A method left
// out of one version would shift all the versions after it.
struct ICoreWebView2Settings2 : ICoreWebView2Settings {
    virtual HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* v) = 0;
    // Applies to requests from the next navigation on.
    virtual HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR v) = 0;
};
struct ICoreWebView2Settings3 : ICoreWebView2Settings2 {
    virtual HRESULT STDMETHODCALLTYPE get_AreBrowserAcceleratorKeysEnabled(BOOL* v) = 0;
    // FALSE turns off browser keys such as the ones for find, print and reload; editing keys like
    // copy and paste keep working.
    virtual HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL v) = 0;
};
struct ICoreWebView2Settings4 : ICoreWebView2Settings3 {
    virtual HRESULT STDMETHODCALLTYPE get_IsPasswordAutosaveEnabled(BOOL* v) = 0;
    // Separate from general autofill below: passwords are not covered by that setting.
    virtual HRESULT STDMETHODCALLTYPE put_IsPasswordAutosaveEnabled(BOOL v) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsGeneralAutofillEnabled(BOOL* v) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IsGeneralAutofillEnabled(BOOL v) = 0;
};
struct ICoreWebView2Settings5 : ICoreWebView2Settings4 {
    virtual HRESULT STDMETHODCALLTYPE get_IsPinchZoomEnabled(BOOL* v) = 0;
    // Pinching on a touch screen scales the view without a new layout. It is a different zoom from
    // the one IsZoomControlEnabled governs.
    virtual HRESULT STDMETHODCALLTYPE put_IsPinchZoomEnabled(BOOL v) = 0;
};
struct ICoreWebView2Settings6 : ICoreWebView2Settings5 {
    virtual HRESULT STDMETHODCALLTYPE get_IsSwipeNavigationEnabled(BOOL* v) = 0;
    // Swiping sideways on a touch screen to go back or forward in the history.
    virtual HRESULT STDMETHODCALLTYPE put_IsSwipeNavigationEnabled(BOOL v) = 0;
};
struct ICoreWebView2Settings7 : ICoreWebView2Settings6 {
    virtual HRESULT STDMETHODCALLTYPE get_HiddenPdfToolbarItems(int* v) = 0;
    // A bit mask, so several toolbar items are hidden by combining their values.
    virtual HRESULT STDMETHODCALLTYPE put_HiddenPdfToolbarItems(int v) = 0;
};
struct ICoreWebView2Settings8 : ICoreWebView2Settings7 {
    virtual HRESULT STDMETHODCALLTYPE get_IsReputationCheckingRequired(BOOL* v) = 0;
    // SmartScreen's check. It stays on while another web view on the same user data folder still
    // requires it.
    virtual HRESULT STDMETHODCALLTYPE put_IsReputationCheckingRequired(BOOL v) = 0;
};
struct ICoreWebView2Settings9 : ICoreWebView2Settings8 {
    virtual HRESULT STDMETHODCALLTYPE get_IsNonClientRegionSupportEnabled(BOOL* v) = 0;
    // TRUE lets the page mark parts of itself as a title bar through the app-region style, so the
    // user can drag the window by them.
    virtual HRESULT STDMETHODCALLTYPE put_IsNonClientRegionSupportEnabled(BOOL v) = 0;
};

// Incomplete here: the pointer can be passed around, but headers cannot be read through it.
struct ICoreWebView2HttpRequestHeaders;

struct ICoreWebView2NavigationStartingEventArgs : IUnknown {
    // The address about to be loaded, before anything is requested. Free it with CoTaskMemFree.
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) = 0;
    // A server redirect raises the starting event again for the same navigation, with TRUE here
    // and the new address in get_Uri.
    virtual HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    get_RequestHeaders(ICoreWebView2HttpRequestHeaders** headers) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) = 0;
    // Has to be set before the handler returns; this event offers no deferral.
    virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
    // The same number appears in the completed event, which tells the end of this navigation from
    // that of one it replaced. Redirects keep it.
    virtual HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) = 0;
};

struct ICoreWebView2NavigationCompletedEventArgs : IUnknown {
    // FALSE covers a 4xx answer from a server as well as a connection that failed.
    virtual HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* success) = 0;
    // Worth reading when get_IsSuccess gave FALSE. It is an int because a runtime may report
    // values beyond those in WebErrorStatus; code that switches on it needs a default.
    virtual HRESULT STDMETHODCALLTYPE get_WebErrorStatus(int* status) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) = 0;
};

struct ICoreWebView2NavigationCompletedEventArgs2 : ICoreWebView2NavigationCompletedEventArgs {
    virtual HRESULT STDMETHODCALLTYPE get_HttpStatusCode(int* status) = 0;
};

struct ICoreWebView2ProcessFailedEventArgs : IUnknown {
    // An int for the same reason: the runtime knows more kinds than the three declared below.
    virtual HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(int* kind) = 0;
};

// COREWEBVIEW2_PROCESS_FAILED_KIND values the shell acts on.
enum : int {
    // The web views of the environment are dead and cannot be navigated; they have to be created
    // anew.
    kBrowserProcessExited = 0,
    // The web view object survives the loss of its renderer, and a new navigation or reload starts
    // another.
    kRenderProcessExited = 1,
    // The process still exists but does not react. The event is repeated while that lasts, so a
    // handler must expect it more than once for the same hang.
    kRenderProcessUnresponsive = 2,
};

// COREWEBVIEW2_WEB_ERROR_STATUS.
enum WebErrorStatus : int {
    // Says no more than that no specific reason is known, so it is not proof of a network problem.
    kWebErrorUnknown = 0,
    // Values 1 to 5 concern certificates: the connection was made but could not be accepted.
    kWebErrorCertificateCommonNameIsIncorrect = 1,
    kWebErrorCertificateExpired = 2,
    kWebErrorClientCertificateContainsErrors = 3,
    kWebErrorCertificateRevoked = 4,
    kWebErrorCertificateIsInvalid = 5,
    // From here to 13 the trouble lies in reaching the server or in its answer. The numbers are
    // the runtime's and must not be changed.
    kWebErrorServerUnreachable = 6,
    kWebErrorTimeout = 7,
    kWebErrorHttpInvalidServerResponse = 8,
    kWebErrorConnectionAborted = 9,
    kWebErrorConnectionReset = 10,
    kWebErrorDisconnected = 11,
    kWebErrorCannotConnect = 12,
    kWebErrorHostNameNotResolved = 13,
    // The navigation was stopped before it ended, which says nothing about the state of the server
    // or the network.
    kWebErrorOperationCanceled = 14,
};

struct ICoreWebView2WebMessageReceivedEventArgs : IUnknown {
    // The address of the document that sent the message, by which a handler can tell whether to
    // act on it.
    virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) = 0;
    // Works for whatever the page posted. A posted string hi comes back here as "hi", quotes
    // included.
    virtual HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) = 0;
    // Gives the bare text, hi in that example, and fails if the page posted something other than a
    // string.
    virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) = 0;
};

struct ICoreWebView2HttpResponseHeaders;
// Incomplete as well: the call that completes a deferral has no slot here, so a deferral taken
// with GetDeferral could not be ended through this type.
struct ICoreWebView2Deferral;

struct ICoreWebView2WebResourceRequest : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR method) = 0;
    // Null when the request has no body, as with an ordinary GET.
    virtual HRESULT STDMETHODCALLTYPE get_Content(IStream** content) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Content(IStream* content) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) = 0;
};

// Made by the environment's CreateWebResourceResponse and handed over through put_Response.
struct ICoreWebView2WebResourceResponse : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Content(IStream** content) = 0;
    // The runtime reads the stream after the handler has returned, so its data must stay valid
    // until then; the reference the response holds keeps the stream object alive.
    virtual HRESULT STDMETHODCALLTYPE put_Content(IStream* content) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders** headers) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_StatusCode(int status) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR reason) = 0;
};

struct ICoreWebView2WebResourceRequestedEventArgs : IUnknown {
    // The request, like the other interface pointers returned through these arguments, carries a
    // reference the caller releases.
    virtual HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) = 0;
    // Answers the request in place of the network. If no response is set, the request goes on as
    // usual.
    virtual HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;
    // The kind of resource asked for, in the same numbering as the filter's context argument.
    virtual HRESULT STDMETHODCALLTYPE get_ResourceContext(int* context) = 0;
};

// --- New windows, closing, downloads, drops ------------------------------------------------

struct ICoreWebView2Deferral : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Complete() = 0;
};

struct ICoreWebView2WindowFeatures : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_HasPosition(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_HasSize(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Left(UINT32* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Top(UINT32* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Height(UINT32* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Width(UINT32* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ShouldDisplayMenuBar(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ShouldDisplayStatus(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ShouldDisplayToolbar(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ShouldDisplayScrollBars(BOOL* value) = 0;
};

struct ICoreWebView2NewWindowRequestedEventArgs : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* window) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** window) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures** value) = 0;
};

struct ICoreWebView2NewWindowRequestedEventHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2NewWindowRequestedEventArgs* args) = 0;
};

// WindowCloseRequested and DocumentTitleChanged carry args with nothing in them.
struct ICoreWebView2WindowCloseRequestedEventHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, Unknown* args) = 0;
};

struct ICoreWebView2DocumentTitleChangedEventHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, Unknown* args) = 0;
};

struct ICoreWebView2DownloadOperation;

struct ICoreWebView2StateChangedEventHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2DownloadOperation* sender,
                                             Unknown* args) = 0;
};

// COREWEBVIEW2_DOWNLOAD_STATE.
enum : int { kDownloadInProgress = 0, kDownloadInterrupted = 1, kDownloadCompleted = 2 };

struct ICoreWebView2DownloadOperation : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE add_BytesReceivedChanged(Unknown* h,
                                                               EventRegistrationToken* t) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_BytesReceivedChanged(EventRegistrationToken t) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_EstimatedEndTimeChanged(Unknown* h,
                                                                  EventRegistrationToken* t) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_EstimatedEndTimeChanged(EventRegistrationToken t) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_StateChanged(ICoreWebView2StateChangedEventHandler* h,
                                                       EventRegistrationToken* t) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_StateChanged(EventRegistrationToken t) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ContentDisposition(LPWSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_MimeType(LPWSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_TotalBytesToReceive(INT64* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_BytesReceived(INT64* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_EstimatedEndTime(LPWSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_State(int* state) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_InterruptReason(int* reason) = 0;
    virtual HRESULT STDMETHODCALLTYPE Cancel() = 0;
    virtual HRESULT STDMETHODCALLTYPE Pause() = 0;
    virtual HRESULT STDMETHODCALLTYPE Resume() = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CanResume(BOOL* value) = 0;
};

struct ICoreWebView2DownloadStartingEventArgs : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE
    get_DownloadOperation(ICoreWebView2DownloadOperation** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR path) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;
};

struct ICoreWebView2DownloadStartingEventHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2DownloadStartingEventArgs* args) = 0;
};

struct ICoreWebView2_2 : ICoreWebView2 {
    virtual HRESULT STDMETHODCALLTYPE
    add_WebResourceResponseReceived(Unknown* h, EventRegistrationToken* t) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    remove_WebResourceResponseReceived(EventRegistrationToken t) = 0;
    virtual HRESULT STDMETHODCALLTYPE NavigateWithWebResourceRequest(Unknown* request) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_DOMContentLoaded(Unknown* h,
                                                           EventRegistrationToken* t) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_DOMContentLoaded(EventRegistrationToken t) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CookieManager(Unknown** manager) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Environment(ICoreWebView2Environment** environment) = 0;
};

struct ICoreWebView2_3 : ICoreWebView2_2 {
    virtual HRESULT STDMETHODCALLTYPE TrySuspend(Unknown* handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE Resume() = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsSuspended(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetVirtualHostNameToFolderMapping(LPCWSTR host,
                                                                        LPCWSTR folder,
                                                                        int access) = 0;
    virtual HRESULT STDMETHODCALLTYPE ClearVirtualHostNameToFolderMapping(LPCWSTR host) = 0;
};

struct ICoreWebView2_4 : ICoreWebView2_3 {
    virtual HRESULT STDMETHODCALLTYPE add_FrameCreated(Unknown* h, EventRegistrationToken* t) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_FrameCreated(EventRegistrationToken t) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_DownloadStarting(
        ICoreWebView2DownloadStartingEventHandler* h, EventRegistrationToken* t) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_DownloadStarting(EventRegistrationToken t) = 0;
};

// COREWEBVIEW2_COLOR, passed by value in a register.
struct Color {
    BYTE a, r, g, b;
};

struct ICoreWebView2Controller2 : ICoreWebView2Controller {
    virtual HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(Color* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(Color value) = 0;
};

struct ICoreWebView2Controller3 : ICoreWebView2Controller2 {
    virtual HRESULT STDMETHODCALLTYPE get_RasterizationScale(double* scale) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_RasterizationScale(double scale) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ShouldDetectMonitorScaleChanges(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ShouldDetectMonitorScaleChanges(BOOL value) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_RasterizationScaleChanged(Unknown* h,
                                                                    EventRegistrationToken* t) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    remove_RasterizationScaleChanged(EventRegistrationToken t) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_BoundsMode(int* mode) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_BoundsMode(int mode) = 0;
};

struct ICoreWebView2Controller4 : ICoreWebView2Controller3 {
    virtual HRESULT STDMETHODCALLTYPE get_AllowExternalDrop(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL value) = 0;
};

// --- Loader exports ------------------------------------------------------------------------

using CreateEnvironmentWithOptionsFn = HRESULT(STDAPICALLTYPE*)(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);
using GetAvailableBrowserVersionFn = HRESULT(STDAPICALLTYPE*)(PCWSTR browser_folder,
                                                              LPWSTR* version);

} // namespace shell::win32::wv2

// IIDs, so __uuidof and QueryInterface work on our declarations.
#define ZV_WV2_IID(type, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8)                                \
    __CRT_UUID_DECL(shell::win32::wv2::type, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8)

ZV_WV2_IID(ICoreWebView2EnvironmentOptions, 0x2FDE08A8, 0x1E9A, 0x4766, 0x8C, 0x05, 0x95, 0xA9,
           0xCE, 0xB9, 0xD1, 0xC5)
ZV_WV2_IID(ICoreWebView2EnvironmentOptions2, 0xFF85C98A, 0x1BA7, 0x4A6B, 0x90, 0xC8, 0x2B, 0x75,
           0x2C, 0x89, 0xE9, 0xE2)
ZV_WV2_IID(ICoreWebView2EnvironmentOptions3, 0x4A5C436E, 0xA9E3, 0x4A2E, 0x89, 0xC3, 0x91, 0x0D,
           0x35, 0x13, 0xF5, 0xCC)
ZV_WV2_IID(ICoreWebView2EnvironmentOptions4, 0xAC52D13F, 0x0D38, 0x475A, 0x9D, 0xCA, 0x87, 0x65,
           0x80, 0xD6, 0x79, 0x3E)
ZV_WV2_IID(ICoreWebView2EnvironmentOptions5, 0x0AE35D64, 0xC47F, 0x4464, 0x81, 0x4E, 0x25, 0x9C,
           0x34, 0x5D, 0x15, 0x01)
ZV_WV2_IID(ICoreWebView2EnvironmentOptions6, 0x57D29CC3, 0xC84F, 0x42A0, 0xB0, 0xE2, 0xEF, 0xFB,
           0xD5, 0xE1, 0x79, 0xDE)
ZV_WV2_IID(ICoreWebView2EnvironmentOptions7, 0xC48D539F, 0xE39F, 0x441C, 0xAE, 0x68, 0x1F, 0x66,
           0xE5, 0x70, 0xBD, 0xC5)
ZV_WV2_IID(ICoreWebView2EnvironmentOptions8, 0x7C7ECF51, 0xE918, 0x5CAF, 0x85, 0x3C, 0xE9, 0xA2,
           0xBC, 0xC2, 0x77, 0x75)
ZV_WV2_IID(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, 0x4E8A3389, 0xC9D8, 0x4BD2,
           0xB6, 0xB5, 0x12, 0x4F, 0xEE, 0x6C, 0xC1, 0x4D)
ZV_WV2_IID(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, 0x6C4819F3, 0xC9B7, 0x4260,
           0x81, 0x27, 0xC9, 0xF5, 0xBD, 0xE7, 0xF6, 0x8C)
ZV_WV2_IID(ICoreWebView2ExecuteScriptCompletedHandler, 0x49511172, 0xCC67, 0x4BCA, 0x99, 0x23, 0x13,
           0x71, 0x12, 0xF4, 0xC4, 0xCC)
ZV_WV2_IID(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, 0xB99369F3, 0x9B11,
           0x47B5, 0xBC, 0x6F, 0x8E, 0x78, 0x95, 0xFC, 0xEA, 0x17)
ZV_WV2_IID(ICoreWebView2CallDevToolsProtocolMethodCompletedHandler, 0x5C4889F0, 0x5EF6, 0x4C5A,
           0x95, 0x2C, 0xD8, 0xF1, 0xB9, 0x2D, 0x05, 0x74)
ZV_WV2_IID(ICoreWebView2DevToolsProtocolEventReceivedEventHandler, 0xE2FDA4BE, 0x5456, 0x406C, 0xA2,
           0x61, 0x3D, 0x45, 0x21, 0x38, 0x36, 0x2C)
ZV_WV2_IID(ICoreWebView2NavigationStartingEventHandler, 0x9ADBE429, 0xF36D, 0x432B, 0x9D, 0xDC,
           0xF8, 0x88, 0x1F, 0xBD, 0x76, 0xE3)
ZV_WV2_IID(ICoreWebView2NewBrowserVersionAvailableEventHandler, 0xF9A2976E, 0xD34E, 0x44FC, 0xAD,
           0xEE, 0x81, 0xB6, 0xB5, 0x7C, 0xA9, 0x14)
ZV_WV2_IID(ICoreWebView2ProcessFailedEventHandler, 0x79E0AEA4, 0x990B, 0x42D9, 0xAA, 0x1D, 0x0F,
           0xCC, 0x2E, 0x5B, 0xC7, 0xF1)
ZV_WV2_IID(ICoreWebView2ContentLoadingEventHandler, 0x364471E7, 0xF2BE, 0x4910, 0xBD, 0xBA, 0xD7,
           0x20, 0x77, 0xD5, 0x1C, 0x4B)
ZV_WV2_IID(ICoreWebView2NavigationCompletedEventHandler, 0xD33A35BF, 0x1C49, 0x4F98, 0x93, 0xAB,
           0x00, 0x6E, 0x05, 0x33, 0xFE, 0x1C)
ZV_WV2_IID(ICoreWebView2WebMessageReceivedEventHandler, 0x57213F19, 0x00E6, 0x49FA, 0x8E, 0x07,
           0x89, 0x8E, 0xA0, 0x1E, 0xCB, 0xD2)
ZV_WV2_IID(ICoreWebView2WebResourceRequestedEventHandler, 0xAB00B74C, 0x15F1, 0x4646, 0x80, 0xE8,
           0xE7, 0x63, 0x41, 0xD2, 0x5D, 0x71)
ZV_WV2_IID(ICoreWebView2Environment, 0xB96D755E, 0x0319, 0x4E92, 0xA2, 0x96, 0x23, 0x43, 0x6F, 0x46,
           0xA1, 0xFC)
ZV_WV2_IID(ICoreWebView2Environment5, 0x319E423D, 0xE0D7, 0x4B8D, 0x92, 0x54, 0xAE, 0x94, 0x75,
           0xDE, 0x9B, 0x17)
ZV_WV2_IID(ICoreWebView2BrowserProcessExitedEventHandler, 0xFA504257, 0xA216, 0x4911, 0xA8, 0x60,
           0xFE, 0x88, 0x25, 0x71, 0x28, 0x61)
ZV_WV2_IID(ICoreWebView2BrowserProcessExitedEventArgs, 0x1F00663F, 0xAF8C, 0x4782, 0x9C, 0xDD, 0xDD,
           0x01, 0xC5, 0x2E, 0x34, 0xCB)
ZV_WV2_IID(ICoreWebView2Environment13, 0xAF641F58, 0x72B2, 0x11EE, 0xB9, 0x62, 0x02, 0x42, 0xAC,
           0x12, 0x00, 0x02)
ZV_WV2_IID(ICoreWebView2GetProcessExtendedInfosCompletedHandler, 0xF45E55AA, 0x3BC2, 0x11EE, 0xBE,
           0x56, 0x02, 0x42, 0xAC, 0x12, 0x00, 0x02)
ZV_WV2_IID(ICoreWebView2ProcessExtendedInfoCollection, 0x32EFA696, 0x407A, 0x11EE, 0xBE, 0x56, 0x02,
           0x42, 0xAC, 0x12, 0x00, 0x02)
ZV_WV2_IID(ICoreWebView2ProcessExtendedInfo, 0xAF4C4C2E, 0x45DB, 0x11EE, 0xBE, 0x56, 0x02, 0x42,
           0xAC, 0x12, 0x00, 0x02)
ZV_WV2_IID(ICoreWebView2ProcessInfo, 0x84FA7612, 0x3F3D, 0x4FBF, 0x88, 0x9D, 0xFA, 0xD0, 0x00, 0x49,
           0x2D, 0x72)
ZV_WV2_IID(ICoreWebView2FrameInfoCollection, 0x8F834154, 0xD38E, 0x4D90, 0xAF, 0xFB, 0x68, 0x00,
           0xA7, 0x27, 0x28, 0x39)
ZV_WV2_IID(ICoreWebView2FrameInfoCollectionIterator, 0x1BF89E2D, 0x1B2B, 0x4629, 0xB2, 0x8F, 0x05,
           0x09, 0x9B, 0x41, 0xBB, 0x03)
ZV_WV2_IID(ICoreWebView2FrameInfo, 0xDA86B8A1, 0xBDF3, 0x4F11, 0x99, 0x55, 0x52, 0x8C, 0xEF, 0xA5,
           0x97, 0x27)
ZV_WV2_IID(ICoreWebView2FrameInfo2, 0x56F85CFA, 0x72C4, 0x11EE, 0xB9, 0x62, 0x02, 0x42, 0xAC, 0x12,
           0x00, 0x02)
ZV_WV2_IID(ICoreWebView2Controller, 0x4D00C0D1, 0x9434, 0x4EB6, 0x80, 0x78, 0x86, 0x97, 0xA5, 0x60,
           0x33, 0x4F)
ZV_WV2_IID(ICoreWebView2, 0x76ECEACB, 0x0462, 0x4D94, 0xAC, 0x83, 0x42, 0x3A, 0x67, 0x93, 0x77,
           0x5E)
ZV_WV2_IID(ICoreWebView2Settings, 0xE562E4F0, 0xD7FA, 0x43AC, 0x8D, 0x71, 0xC0, 0x51, 0x50, 0x49,
           0x9F, 0x00)
ZV_WV2_IID(ICoreWebView2Settings5, 0x183E7052, 0x1D03, 0x43A0, 0xAB, 0x99, 0x98, 0xE0, 0x43, 0xB6,
           0x6B, 0x39)
ZV_WV2_IID(ICoreWebView2Settings6, 0x11CB3ACD, 0x9BC8, 0x43B8, 0x83, 0xBF, 0xF4, 0x07, 0x53, 0x71,
           0x4F, 0x87)
ZV_WV2_IID(ICoreWebView2Settings9, 0x0528A73B, 0xE92D, 0x49F4, 0x92, 0x7A, 0xE5, 0x47, 0xDD, 0xDA,
           0xA3, 0x7D)
ZV_WV2_IID(ICoreWebView2NavigationStartingEventArgs, 0x5B495469, 0xE119, 0x438A, 0x9B, 0x18, 0x76,
           0x04, 0xF2, 0x5F, 0x2E, 0x49)
ZV_WV2_IID(ICoreWebView2NavigationCompletedEventArgs, 0x30D68B7D, 0x20D9, 0x4752, 0xA9, 0xCA, 0xEC,
           0x84, 0x48, 0xFB, 0xB5, 0xC1)
ZV_WV2_IID(ICoreWebView2NavigationCompletedEventArgs2, 0xFDF8B738, 0xEE1E, 0x4DB2, 0xA3, 0x29, 0x8D,
           0x7D, 0x7B, 0x74, 0xD7, 0x92)
ZV_WV2_IID(ICoreWebView2ProcessFailedEventArgs, 0x8155A9A4, 0x1474, 0x4A86, 0x8C, 0xAE, 0x15, 0x1B,
           0x0F, 0xA6, 0xB8, 0xCA)
ZV_WV2_IID(ICoreWebView2WebMessageReceivedEventArgs, 0x0F99A40C, 0xE962, 0x4207, 0x9E, 0x92, 0xE3,
           0xD5, 0x42, 0xEF, 0xF8, 0x49)
ZV_WV2_IID(ICoreWebView2WebResourceRequestedEventArgs, 0x453E667F, 0x12C7, 0x49D4, 0xBE, 0x6D, 0xDD,
           0xBE, 0x79, 0x56, 0xF5, 0x7A)
ZV_WV2_IID(ICoreWebView2WebResourceRequest, 0x97055CD4, 0x512C, 0x4264, 0x8B, 0x5F, 0xE3, 0xF4,
           0x46, 0xCE, 0xA6, 0xA5)
ZV_WV2_IID(ICoreWebView2WebResourceResponse, 0xAAFCC94F, 0xFA27, 0x48FD, 0x97, 0xDF, 0x83, 0x0E,
           0xF7, 0x5A, 0xAE, 0xC9)
ZV_WV2_IID(ICoreWebView2Deferral, 0xC10E7F7B, 0xB585, 0x46F0, 0xA6, 0x23, 0x8B, 0xEF, 0xBF, 0x3E,
           0x4E, 0xE0)
ZV_WV2_IID(ICoreWebView2WindowFeatures, 0x5EAF559F, 0xB46E, 0x4397, 0x88, 0x60, 0xE4, 0x22, 0xF2,
           0x87, 0xFF, 0x1E)
ZV_WV2_IID(ICoreWebView2NewWindowRequestedEventArgs, 0x34ACB11C, 0xFC37, 0x4418, 0x91, 0x32, 0xF9,
           0xC2, 0x1D, 0x1E, 0xAF, 0xB9)
ZV_WV2_IID(ICoreWebView2NewWindowRequestedEventHandler, 0xD4C185FE, 0xC81C, 0x4989, 0x97, 0xAF,
           0x2D, 0x3F, 0xA7, 0xAB, 0x56, 0x51)
ZV_WV2_IID(ICoreWebView2WindowCloseRequestedEventHandler, 0x5C19E9E0, 0x092F, 0x486B, 0xAF, 0xFA,
           0xCA, 0x82, 0x31, 0x91, 0x30, 0x39)
ZV_WV2_IID(ICoreWebView2DocumentTitleChangedEventHandler, 0xF5F2B923, 0x953E, 0x4042, 0x9F, 0x95,
           0xF3, 0xA1, 0x18, 0xE1, 0xAF, 0xD4)
ZV_WV2_IID(ICoreWebView2StateChangedEventHandler, 0x81336594, 0x7EDE, 0x4BA9, 0xBF, 0x71, 0xAC,
           0xF0, 0xA9, 0x5B, 0x58, 0xDD)
ZV_WV2_IID(ICoreWebView2DownloadOperation, 0x3D6B6CF2, 0xAFE1, 0x44C7, 0xA9, 0x95, 0xC6, 0x51, 0x17,
           0x71, 0x43, 0x36)
ZV_WV2_IID(ICoreWebView2DownloadStartingEventArgs, 0xE99BBE21, 0x43E9, 0x4544, 0xA7, 0x32, 0x28,
           0x27, 0x64, 0xEA, 0xFA, 0x60)
ZV_WV2_IID(ICoreWebView2DownloadStartingEventHandler, 0xEFEDC989, 0xC396, 0x41CA, 0x83, 0xF7, 0x07,
           0xF8, 0x45, 0xA5, 0x57, 0x24)
ZV_WV2_IID(ICoreWebView2_2, 0x9E8F0CF8, 0xE670, 0x4B5E, 0xB2, 0xBC, 0x73, 0xE0, 0x61, 0xE3, 0x18,
           0x4C)
ZV_WV2_IID(ICoreWebView2_3, 0xA0D6DF20, 0x3B92, 0x416D, 0xAA, 0x0C, 0x43, 0x7A, 0x9C, 0x72, 0x78,
           0x57)
ZV_WV2_IID(ICoreWebView2_4, 0x20D02D59, 0x6DF2, 0x42DC, 0xBD, 0x06, 0xF9, 0x8A, 0x69, 0x4B, 0x13,
           0x02)
ZV_WV2_IID(ICoreWebView2Controller2, 0xC979903E, 0xD4CA, 0x4228, 0x92, 0xEB, 0x47, 0xEE, 0x3F, 0xA9,
           0x6E, 0xAB)
ZV_WV2_IID(ICoreWebView2Controller3, 0xF9614724, 0x5D2B, 0x41DC, 0xAE, 0xF7, 0x73, 0xD6, 0x2B, 0x51,
           0x54, 0x3B)
ZV_WV2_IID(ICoreWebView2Controller4, 0x97D418D5, 0xA426, 0x4E49, 0xA1, 0x51, 0xE1, 0xA1, 0x0F, 0x32,
           0x7D, 0x9E)
