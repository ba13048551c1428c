// A stand-in for Microsoft's WebView2Loader.dll and the runtime behind it, for tests under
// wine. It behaves as the documentation says the runtime does, as far as a host can see it:
// asynchronous completions through the caller's message loop, navigation events, document
// scripts, page messages and resource requests. Every call is written as one JSON line to
// the file named by ZV_WV2_LOG.
//
// Switches (environment):
//   ZV_WV2_LOG           log file (required for a useful run)
//   ZV_WV2_MISSING=1     GetAvailableCoreWebView2BrowserVersionString reports no runtime
//   ZV_WV2_ENV_FAIL=<hex> the environment completion reports this HRESULT
//   ZV_WV2_NO_ENV5=1     the environment answers no ICoreWebView2Environment5 (no exit event)
//   ZV_WV2_BROWSER_LINGER_MS=<ms> a failed browser process ("crash browser") exits that much
//                        later; until then a new environment on the folder fails with 0x8007139F.
//                        BrowserProcessExited follows each exit, also the normal one when the
//                        environment's last web view is closed
//   ZV_WV2_NO_ENV13=1    the environment answers no ICoreWebView2Environment13 (no process list)
//   ZV_WV2_RENDERER_PID=<n> the process list names this pid as the renderer's
//   ZV_WV2_CREATION_FAIL=controller:<n>[:<hex>] the n-th controller creation completes with that
//                        HRESULT (default 8007139F)
//   ZV_WV2_HTTP_STATUS=<n>:<code> the first n navigations the host starts with Navigate are
//                        answered with that HTTP status (shown, as any answer with a body);
//                        NavigationCompleted's args2 give it (200 otherwise)
//   ZV_WV2_ATTACHMENT=<n> the first n navigations the host starts with Navigate are answered as
//                        an attachment (text/html, attachment; filename="inicio.html"): the
//                        navigation turns into a download (DownloadStarting for its address, the
//                        file saved unless cancelled), no document comes of it (no ContentLoading,
//                        the source stays) and NavigationCompleted fails with
//                        CONNECTION_ABORTED (9)
//   ZV_WV2_SETTINGS_MAX=<n> the settings object answers only up to ICoreWebView2Settings<n>
//   ZV_WV2_UNREACHABLE=<n>[:<status>] the first n navigations the host starts with Navigate
//                        fail with that COREWEBVIEW2_WEB_ERROR_STATUS (default 12, cannot connect)
//   ZV_WV2_HOLD=<point>[,<point>...]  completions held back until the test releases them:
//                          environment   the environment-created completion
//                          controller    the controller-created completion (every one)
//                          controller:<n> the n-th controller-created completion only
//                          script:<n>    the completion of the n-th
//                          AddScriptToExecuteOnDocumentCreated navigation:<n> the events of the
//                          n-th navigation started with Navigate
//                          devtools:<n>  the n-th CallDevToolsProtocolMethod (released with a
//                                        failure: the method did nothing)
//                        each is logged as "held" when it would have been delivered
//   ZV_WV2_CONTROL       file the test appends releases to, one per line, read every 50 ms:
//                          release <point> ok          delivered as it would have been
//                          release <point> fail:<hex>  completed with that HRESULT (a
//                                                      navigation: fails with web error <hex>)
//                        a point never released is never answered
//   ZV_WV2_FAIL=<call>[:<hex>][,...]  these calls return the HRESULT (default 80004005) and do
//                        nothing else; logged as "refused". Calls: get_Settings,
//                        Settings.put_<name>, AddWebResourceRequestedFilter,
//                        add_<event> (ContentLoading, NavigationCompleted, NavigationStarting,
//                        ProcessFailed, WebMessageReceived, WebResourceRequested),
//                        PostWebMessageAsJson
//   ZV_WV2_SCENARIO      file of steps run after the first navigation, one per line:
//                          navigate <uri> ok|fail[:<status>]|http:<code>   (as if the user
//                                                  started it; http: shown, answered that code;
//                                                  a last word "script": started by the page's
//                                                  script). A scheme other than http(s), about,
//                                                  data or blob that is not cancelled goes to
//                                                  another program ("external.launch")
//                          message top|<source uri> string|json <text>
//                          resource <uri>
//                          crash browser|render|unresponsive|frame|gpu   (ProcessFailed)
//                          hang <ms>|forever       the page's renderer stops answering: the
//                                                  unresponsive kind now and every 5 s while it
//                                                  hangs, ExecuteScript completions held until it
//                                                  answers again; the next step starts at once. A
//                                                  navigation that commits meanwhile ends the hang
//                                                  and drops those completions (its document is
//                                                  gone)
// NavigateToString shows the text as a document at about:blank (logged with the text); it does
// not count as a navigation of the host's for await-navigation.
// GetProcessExtendedInfos lists the newest web view's renderer, a real process of the system
// (suspended); ending it from outside is the renderer gone, without a crash report.
// CallDevToolsProtocolMethod: "Page.crash" ends the page's renderer (also a hung one; the render
// process exited kind follows), any other method answers "{}". Completions a renderer that went
// away still owed fail with E_ABORT.
//                          new-version <version>   a newer runtime is installed: the loader
//                                                  reports it from now on, environments made
//                                                  later run it, and every environment fires
//                                                  NewBrowserVersionAvailable (running ones
//                                                  keep their version)
//   ZV_WV2_AVAILABLE_VERSION  the version the loader reports (default 137.0.3296.44)
//   ZV_WV2_BROWSER_VERSION    the version an environment runs (default: the loader's): the
//                        browser already running for the data folder may be older
//                          await-navigation <ms>   until a navigation the host started has
//                                                  completed since the previous step (or since
//                                                  the scenario began), or ms pass
//                          open <uri>|- user|script [<w>x<h>]   the page asks for a new window
//                                                  (NewWindowRequested, "-" an empty address);
//                                                  the window the host gives it loads the address
//                                                  (about:blank for none), the opener keeps the
//                                                  scenario; with neither Handled nor NewWindow
//                                                  the runtime's own popup opens ("runtime-popup")
//                          popup close|title <text>|navigate <uri>   in the newest such window:
//                                                  window.close() (WindowCloseRequested), a new
//                                                  document title, a navigation the user made
//                          beforeunload none|<answer>[,<answer>...] [<ms>]  (stay or leave) the
//                                                  document's beforeunload
//                                                  handler asks; every later navigation first
//                                                  shows the runtime's leave-page question, which
//                                                  the operator answers after ms; a hung renderer
//                                                  runs the handler only once it answers again
//                          download <uri> <name> [ok|fail]  DownloadStarting; unless cancelled
//                                                  the runtime's dialog (unless handled) and the
//                                                  file in %USERPROFILE%\Downloads, named apart
//                                                  from files already there
//                          drop file|address|inside   a drop from outside (opened in place while
//                                                  AllowExternalDrop is on) or inside the page
//                          dialog alert|confirm|prompt <ms> [spin]   the runtime's own dialog for
//                                                  the page's script, answered after ms; the
//                                                  renderer waits on it as a hang does (the
//                                                  unresponsive kind every 5 s, scripts held) and
//                                                  answers again once it closes, unless "spin":
//                                                  then it goes on hanging. The next step starts
//                                                  once it is closed
// Script dialogs (these and the leave-page question) are told through the DevTools protocol
// events Page.javascriptDialogOpening and Page.javascriptDialogClosed, once "Page.enable" has
// been called on the web view.
//
// Each log line carries "ms", the double's clock (GetTickCount64) when it was written.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <objbase.h>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "abi.h"

namespace wv2double {
namespace {

// --- IIDs, from the documented ABI ---
constexpr IID kIUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr IID kOptions[9] = {
    {},
    {0x2FDE08A8, 0x1E9A, 0x4766, {0x8C, 0x05, 0x95, 0xA9, 0xCE, 0xB9, 0xD1, 0xC5}},
    {0xFF85C98A, 0x1BA7, 0x4A6B, {0x90, 0xC8, 0x2B, 0x75, 0x2C, 0x89, 0xE9, 0xE2}},
    {0x4A5C436E, 0xA9E3, 0x4A2E, {0x89, 0xC3, 0x91, 0x0D, 0x35, 0x13, 0xF5, 0xCC}},
    {0xAC52D13F, 0x0D38, 0x475A, {0x9D, 0xCA, 0x87, 0x65, 0x80, 0xD6, 0x79, 0x3E}},
    {0x0AE35D64, 0xC47F, 0x4464, {0x81, 0x4E, 0x25, 0x9C, 0x34, 0x5D, 0x15, 0x01}},
    {0x57D29CC3, 0xC84F, 0x42A0, {0xB0, 0xE2, 0xEF, 0xFB, 0xD5, 0xE1, 0x79, 0xDE}},
    {0xC48D539F, 0xE39F, 0x441C, {0xAE, 0x68, 0x1F, 0x66, 0xE5, 0x70, 0xBD, 0xC5}},
    {0x7C7ECF51, 0xE918, 0x5CAF, {0x85, 0x3C, 0xE9, 0xA2, 0xBC, 0xC2, 0x77, 0x75}},
};
constexpr IID kEnvironment = {
    0xB96D755E, 0x0319, 0x4E92, {0xA2, 0x96, 0x23, 0x43, 0x6F, 0x46, 0xA1, 0xFC}};
constexpr IID kEnvironment5 = {
    0x319E423D, 0xE0D7, 0x4B8D, {0x92, 0x54, 0xAE, 0x94, 0x75, 0xDE, 0x9B, 0x17}};
constexpr IID kEnvironment13 = {
    0xAF641F58, 0x72B2, 0x11EE, {0xB9, 0x62, 0x02, 0x42, 0xAC, 0x12, 0x00, 0x02}};
constexpr IID kProcessExtendedInfoCollection = {
    0x32EFA696, 0x407A, 0x11EE, {0xBE, 0x56, 0x02, 0x42, 0xAC, 0x12, 0x00, 0x02}};
constexpr IID kProcessExtendedInfo = {
    0xAF4C4C2E, 0x45DB, 0x11EE, {0xBE, 0x56, 0x02, 0x42, 0xAC, 0x12, 0x00, 0x02}};
constexpr IID kProcessInfo = {
    0x84FA7612, 0x3F3D, 0x4FBF, {0x88, 0x9D, 0xFA, 0xD0, 0x00, 0x49, 0x2D, 0x72}};
constexpr IID kFrameInfoCollection = {
    0x8F834154, 0xD38E, 0x4D90, {0xAF, 0xFB, 0x68, 0x00, 0xA7, 0x27, 0x28, 0x39}};
constexpr IID kFrameInfoIterator = {
    0x1BF89E2D, 0x1B2B, 0x4629, {0xB2, 0x8F, 0x05, 0x09, 0x9B, 0x41, 0xBB, 0x03}};
constexpr IID kFrameInfo = {
    0xDA86B8A1, 0xBDF3, 0x4F11, {0x99, 0x55, 0x52, 0x8C, 0xEF, 0xA5, 0x97, 0x27}};
constexpr IID kFrameInfo2 = {
    0x56F85CFA, 0x72C4, 0x11EE, {0xB9, 0x62, 0x02, 0x42, 0xAC, 0x12, 0x00, 0x02}};
constexpr IID kBrowserExitedArgs = {
    0x1F00663F, 0xAF8C, 0x4782, {0x9C, 0xDD, 0xDD, 0x01, 0xC5, 0x2E, 0x34, 0xCB}};
constexpr IID kController = {
    0x4D00C0D1, 0x9434, 0x4EB6, {0x80, 0x78, 0x86, 0x97, 0xA5, 0x60, 0x33, 0x4F}};
constexpr IID kWebView = {
    0x76ECEACB, 0x0462, 0x4D94, {0xAC, 0x83, 0x42, 0x3A, 0x67, 0x93, 0x77, 0x5E}};
constexpr IID kSettings[10] = {
    {},
    {0xE562E4F0, 0xD7FA, 0x43AC, {0x8D, 0x71, 0xC0, 0x51, 0x50, 0x49, 0x9F, 0x00}},
    {0xEE9A0F68, 0xF46C, 0x4E32, {0xAC, 0x23, 0xEF, 0x8C, 0xAC, 0x22, 0x4D, 0x2A}},
    {0xFDB5AB74, 0xAF33, 0x4854, {0x84, 0xF0, 0x0A, 0x63, 0x1D, 0xEB, 0x5E, 0xBA}},
    {0xCB56846C, 0x4168, 0x4D53, {0xB0, 0x4F, 0x03, 0xB6, 0xD6, 0x79, 0x6F, 0xF2}},
    {0x183E7052, 0x1D03, 0x43A0, {0xAB, 0x99, 0x98, 0xE0, 0x43, 0xB6, 0x6B, 0x39}},
    {0x11CB3ACD, 0x9BC8, 0x43B8, {0x83, 0xBF, 0xF4, 0x07, 0x53, 0x71, 0x4F, 0x87}},
    {0x488DC902, 0x35EF, 0x42D2, {0xBC, 0x7D, 0x94, 0xB6, 0x5C, 0x4B, 0xC4, 0x9C}},
    {0x9E6B0E8F, 0x86AD, 0x4E81, {0x81, 0x47, 0xA9, 0xB5, 0xED, 0xB6, 0x86, 0x50}},
    {0x0528A73B, 0xE92D, 0x49F4, {0x92, 0x7A, 0xE5, 0x47, 0xDD, 0xDA, 0xA3, 0x7D}},
};
constexpr IID kContentLoadingArgs = {
    0x0C8A1275, 0x9B6B, 0x4901, {0x87, 0xAD, 0x70, 0xDF, 0x25, 0xBA, 0xFA, 0x6E}};
constexpr IID kNavigationCompletedArgs = {
    0x30D68B7D, 0x20D9, 0x4752, {0xA9, 0xCA, 0xEC, 0x84, 0x48, 0xFB, 0xB5, 0xC1}};
constexpr IID kNavigationCompletedArgs2 = {
    0xFDF8B738, 0xEE1E, 0x4DB2, {0xA3, 0x29, 0x8D, 0x7D, 0x7B, 0x74, 0xD7, 0x92}};
constexpr IID kNavigationStartingArgs = {
    0x5B495469, 0xE119, 0x438A, {0x9B, 0x18, 0x76, 0x04, 0xF2, 0x5F, 0x2E, 0x49}};
constexpr IID kProcessFailedArgs = {
    0x8155A9A4, 0x1474, 0x4A86, {0x8C, 0xAE, 0x15, 0x1B, 0x0F, 0xA6, 0xB8, 0xCA}};
constexpr IID kWebMessageArgs = {
    0x0F99A40C, 0xE962, 0x4207, {0x9E, 0x92, 0xE3, 0xD5, 0x42, 0xEF, 0xF8, 0x49}};
constexpr IID kResourceRequestedArgs = {
    0x453E667F, 0x12C7, 0x49D4, {0xBE, 0x6D, 0xDD, 0xBE, 0x79, 0x56, 0xF5, 0x7A}};
constexpr IID kRequest = {
    0x97055CD4, 0x512C, 0x4264, {0x8B, 0x5F, 0xE3, 0xF4, 0x46, 0xCE, 0xA6, 0xA5}};
constexpr IID kResponse = {
    0xAAFCC94F, 0xFA27, 0x48FD, {0x97, 0xDF, 0x83, 0x0E, 0xF7, 0x5A, 0xAE, 0xC9}};
// New windows, closing, downloads and drops.
constexpr IID kWebViewLater[5] = {
    {},
    {},
    {0x9E8F0CF8, 0xE670, 0x4B5E, {0xB2, 0xBC, 0x73, 0xE0, 0x61, 0xE3, 0x18, 0x4C}},
    {0xA0D6DF20, 0x3B92, 0x416D, {0xAA, 0x0C, 0x43, 0x7A, 0x9C, 0x72, 0x78, 0x57}},
    {0x20D02D59, 0x6DF2, 0x42DC, {0xBD, 0x06, 0xF9, 0x8A, 0x69, 0x4B, 0x13, 0x02}},
};
constexpr IID kControllerLater[5] = {
    {},
    {},
    {0xC979903E, 0xD4CA, 0x4228, {0x92, 0xEB, 0x47, 0xEE, 0x3F, 0xA9, 0x6E, 0xAB}},
    {0xF9614724, 0x5D2B, 0x41DC, {0xAE, 0xF7, 0x73, 0xD6, 0x2B, 0x51, 0x54, 0x3B}},
    {0x97D418D5, 0xA426, 0x4E49, {0xA1, 0x51, 0xE1, 0xA1, 0x0F, 0x32, 0x7D, 0x9E}},
};
constexpr IID kNewWindowArgs = {
    0x34ACB11C, 0xFC37, 0x4418, {0x91, 0x32, 0xF9, 0xC2, 0x1D, 0x1E, 0xAF, 0xB9}};
constexpr IID kWindowFeatures = {
    0x5EAF559F, 0xB46E, 0x4397, {0x88, 0x60, 0xE4, 0x22, 0xF2, 0x87, 0xFF, 0x1E}};
constexpr IID kDeferral = {
    0xC10E7F7B, 0xB585, 0x46F0, {0xA6, 0x23, 0x8B, 0xEF, 0xBF, 0x3E, 0x4E, 0xE0}};
constexpr IID kDownloadStartingArgs = {
    0xE99BBE21, 0x43E9, 0x4544, {0xA7, 0x32, 0x28, 0x27, 0x64, 0xEA, 0xFA, 0x60}};
constexpr IID kDownloadOperation = {
    0x3D6B6CF2, 0xAFE1, 0x44C7, {0xA9, 0x95, 0xC6, 0x51, 0x17, 0x71, 0x43, 0x36}};

// --- text and the log ---

std::string utf8(const wchar_t* w) {
    // A null pointer becomes an empty string. Where the difference matters, callers test for null
    // themselves, as Line::wstr and take do.
    if (!w) return {};
    // With length -1 the count includes the terminator: L"ab" gives n = 3 and a string of 2 bytes.
    // The second conversion then writes its zero onto the string's own terminator. An n of 0 or 1
    // means nothing to convert, and the result stays empty.
    const int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w, -1, out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring wide(const std::string& s) {
    if (s.empty()) return {};
    // The length is passed explicitly, so no terminator is counted and a zero inside the text is
    // kept. Empty text has returned already, because the API rejects a length of 0.
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring out(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
    return out;
}

std::string env(const char* name) {
    // The environment is read anew on each call, so nothing is cached. An unset variable and an
    // empty one look the same to callers.
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string quote(const std::string& s) {
    std::string out(1, '"');
    // The loop variable is unsigned so that UTF-8 bytes from 0x80 up do not turn negative and pass
    // the test for control characters; they are copied through unchanged.
    for (unsigned char c : s) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
    return out;
}

// One JSON object per line: Line("call").str("k", v).num("n", 1).write().
class Line {
public:
    // Opens the object and leaves it open. The call name is always the first member, so add() can
    // put a comma in front of whatever follows it.
    explicit Line(const char* call) {
        text_ = "{\"call\":";
        text_ += quote(call);
    }
    Line& str(const char* key, const std::string& value) { return add(key, quote(value)); }
    // A null pointer is logged as JSON null and an empty string as "", so a test can tell the two
    // apart.
    Line& wstr(const char* key, const wchar_t* value) {
        return add(key, value ? quote(utf8(value)) : std::string("null"));
    }
    Line& num(const char* key, long long value) { return add(key, std::to_string(value)); }
    Line& flag(const char* key, bool value) { return add(key, value ? "true" : "false"); }
    // Adds the time, closes the object and appends it, so a Line is written once, at the end of
    // its chain. Line("held").str("point", "controller") gives
    // {"call":"held","point":"controller","ms":N}. Without a log path nothing is written.
    void write() {
        const std::string path = env("ZV_WV2_LOG");
        if (path.empty()) return;
        num("ms", static_cast<long long>(GetTickCount64()));
        text_ += "}\n";
        // The file is opened and closed for every line, so a finished line is handed over at once
        // and a test can follow the log while the host runs. Append mode keeps earlier lines, and
        // binary mode keeps the line end a single byte.
        if (std::FILE* f = std::fopen(path.c_str(), "ab")) {
            std::fputs(text_.c_str(), f);
            std::fclose(f);
        }
    }

private:
    // The raw text goes in as it is, so the caller must pass valid JSON: quoted text, a number,
    // true, false or null.
    Line& add(const char* key, const std::string& raw) {
        text_ += ',';
        text_ += quote(key);
        text_ += ':';
        text_ += raw;
        return *this;
    }
    std::string text_;
};

// --- the caller's message loop ---

// Work is posted to a message-only window of the calling thread, so completions and events
// arrive later, from the host's own loop, as the runtime's do.
constexpr UINT kRunTask = WM_APP + 0x5A;
// Made by the first post(). Its messages go to the thread that made it, so that thread has to run
// a message loop or no completion or event arrives.
HWND g_queue = nullptr;

// Work waiting for a timer, paired with the timer's id. An entry leaves the list when its timer
// fires.
std::vector<std::pair<UINT_PTR, std::function<void()>>> g_timers;
UINT_PTR g_timer_ids = 0;

// Runs both kinds of delayed work: timers started by after() and tasks sent by post(). Host
// callbacks are called from here, on the host's own thread.
LRESULT CALLBACK queue_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_TIMER) {
        // A window timer repeats until it is killed, and each entry of g_timers is to run once.
        KillTimer(hwnd, wp);
        for (auto it = g_timers.begin(); it != g_timers.end(); ++it) {
            if (it->first == wp) {
                // The function is moved out and its entry erased before it runs, because it may
                // call after() and grow g_timers, as poll_control does on each turn. That would
                // invalidate the iterator, which is also why the loop stops right after the call.
                auto fn = std::move(it->second);
                g_timers.erase(it);
                fn();
                break;
            }
        }
        return 0;
    }
    if (msg == kRunTask) {
        // The message carries a heap function object that post() gave up; it is deleted here once
        // it has run.
        auto* task = reinterpret_cast<std::function<void()>*>(lp);
        (*task)();
        delete task;
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// Queues fn and returns before it runs. Tasks posted one after another run in that order, which
// the navigation events and scenario steps build on.
void post(std::function<void()> fn) {
    // The window is made on first use and kept for later calls. HWND_MESSAGE makes it
    // message-only, so it is never shown and does not turn up among the host's top-level windows.
    if (!g_queue) {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = queue_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"ZvWebView2DoubleQueue";
        RegisterClassW(&wc);
        g_queue = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  wc.hInstance, nullptr);
    }
    PostMessageW(g_queue, kRunTask, 0,
                 reinterpret_cast<LPARAM>(new std::function<void()>(std::move(fn))));
}

// Runs fn from the caller's loop once ms have passed (post() has made the queue by then).
void after(UINT ms, std::function<void()> fn) {
    // Ids count up from 1 and are not shared between timers, so each WM_TIMER finds its own entry.
    // The entry is stored before the timer starts.
    const UINT_PTR id = ++g_timer_ids;
    g_timers.emplace_back(id, std::move(fn));
    SetTimer(g_queue, id, ms, nullptr);
}

// --- held completions and refused calls ---

std::vector<std::string> split(const std::string& text, char by) {
    std::vector<std::string> out;
    std::size_t at = 0;
    // Empty pieces are kept: "a,,b" gives "a", "" and "b", "a," gives "a" and "", and empty text
    // gives one empty piece. The comparison is <= so that a separator at the very end still yields
    // its last empty piece.
    while (at <= text.size()) {
        const std::size_t end = text.find(by, at);
        out.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return out;
}

// How a held completion is released: ok, or failed with code.
struct Outcome {
    // A default Outcome means plain success, which is what deliver() passes for a point that is
    // not held. The code matters only when ok is false.
    bool ok = true;
    unsigned long code = 0;
};

// Held completions by point name, in the order they were held. Each closure keeps the references
// it needs, so its host handler and object stay alive until the release runs it.
std::vector<std::pair<std::string, std::function<void(Outcome)>>> g_held;
// The number of control lines already dealt with. The file is read from the start on each poll,
// and this count keeps a release from being applied twice, so the test must append to the file and
// not rewrite it.
std::size_t g_control_lines = 0;
bool g_polling = false;

bool holds(const std::string& point) {
    // An unset switch splits into one empty piece, which equals no point name, so nothing is held.
    // The match is exact: "script:1" does not hold "script:10".
    for (const auto& p : split(env("ZV_WV2_HOLD"), ','))
        if (p == point) return true;
    return false;
}

// Reads the control file, applies the lines that are new since the last poll and schedules itself
// again. A file that does not exist yet simply yields no lines.
void poll_control() {
    std::ifstream in(env("ZV_WV2_CONTROL"));
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    for (; g_control_lines < lines.size(); ++g_control_lines) {
        const auto words = split(lines[g_control_lines], ' ');
        // A valid line has three words, for example "release script:2 fail:80004005". Any other
        // shape is logged and passed over, and the loop header still counts it as dealt with.
        if (words.size() != 3 || words[0] != "release") {
            Line("control.bad-line").str("line", lines[g_control_lines]).write();
            continue;
        }
        Outcome outcome;
        // The code is hexadecimal and starts after the five characters of "fail:". It is read as
        // unsigned because failing HRESULTs have the top bit set.
        if (words[2].rfind("fail:", 0) == 0) {
            outcome.ok = false;
            outcome.code = std::strtoul(words[2].c_str() + 5, nullptr, 16);
        } else if (words[2] != "ok") {
            Line("control.bad-line").str("line", lines[g_control_lines]).write();
            continue;
        }
        // A release takes the first entry with that name. If the point is not held at this moment
        // the line is used up without effect, so a test should wait for the "held" line in the log
        // before it writes the release.
        for (auto it = g_held.begin(); it != g_held.end(); ++it) {
            if (it->first != words[1]) continue;
            // Moved out and erased before the call, since the completion can make the host start
            // more work that is held too and changes g_held. The iterator is not used after that.
            auto go = std::move(it->second);
            g_held.erase(it);
            Line("released")
                .str("point", words[1])
                .flag("ok", outcome.ok)
                .num("code", static_cast<long long>(outcome.code))
                .write();
            go(outcome);
            break;
        }
    }
    // Runs again 50 ms after this pass is finished, so polls do not overlap however long a
    // completion takes.
    after(50, poll_control);
}

// Delivers a completion from the caller's loop: now, or when the test releases point.
void deliver(const std::string& point, std::function<void(Outcome)> go) {
    // Even a point that is not held goes through post(), so the host's handler is not called from
    // inside the call that asked for it.
    if (!holds(point)) {
        post([go] { go(Outcome{}); });
        return;
    }
    Line("held").str("point", point).write();
    g_held.emplace_back(point, std::move(go));
    // Polling starts with the first held completion and then goes on by itself; the flag keeps a
    // second held point from starting a second chain of timers. Going through post() also makes
    // sure the queue window exists before after() needs it.
    if (!g_polling) {
        g_polling = true;
        post([] { poll_control(); });
    }
}

// ZV_WV2_FAIL: the HRESULT a call is to fail with, S_OK when it is not listed.
HRESULT refused(const std::string& call) {
    // Each item is a call name with an optional hexadecimal code: "get_Settings:80070005" fails
    // that call with 0x80070005, and "get_Settings" alone fails it with E_FAIL. The first item
    // with the name decides.
    for (const auto& item : split(env("ZV_WV2_FAIL"), ',')) {
        const auto colon = item.find(':');
        if (item.substr(0, colon) != call) continue;
        const HRESULT hr =
            colon == std::string::npos
                ? E_FAIL
                : static_cast<HRESULT>(std::strtoul(item.c_str() + colon + 1, nullptr, 16));
        // Logged here, so callers return the failure at once and their own log line is not
        // written. The cast to unsigned long shows the code as a positive number.
        Line("refused").str("what", call).num("hresult", static_cast<unsigned long>(hr)).write();
        return hr;
    }
    return S_OK;
}

HRESULT copy_out(const std::string& s, LPWSTR* out) {
    // Gives the host a copy it owns and must free with CoTaskMemFree, as the COM rules for out
    // strings ask. The size includes the terminator, so an empty string is still one allocated
    // character and not null.
    if (!out) return E_POINTER;
    const std::wstring w = wide(s);
    auto* p = static_cast<wchar_t*>(CoTaskMemAlloc((w.size() + 1) * sizeof(wchar_t)));
    if (!p) return E_OUTOFMEMORY;
    std::copy(w.c_str(), w.c_str() + w.size() + 1, p);
    *out = p;
    return S_OK;
}

// Reads one of the host's getter strings and frees it as the runtime does.
std::string take(HRESULT hr, LPWSTR value, bool* present) {
    *present = SUCCEEDED(hr) && value;
    std::string s = utf8(value);
    // Freed whatever the result code was, and freeing null does nothing. The caller's pointer is
    // stale afterwards, which is why read_options sets it to null before the next getter.
    CoTaskMemFree(value);
    return s;
}

// --- reference counting for the double's objects ---

// No virtual function may be added here or in the classes below beyond the interface's own
// slots: each would take a vtable slot. Hence CRTP for deletion and the interface check.
template <typename Base, typename Self> class Object : public Base {
public:
    // The IIDs given here are what the basic answers() accepts. The count starts at 1 and belongs
    // to whoever called new, so the creator releases the object once it has handed it over.
    Object(std::initializer_list<IID> iids) : iids_(iids) {}
    // Answers with the Base pointer whichever accepted IID was asked for. That works because the
    // interfaces of one object share a single vtable, the later versions extending the earlier
    // ones.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid == kIUnknown || static_cast<Self*>(this)->answers(iid)) {
            *out = static_cast<Base*>(this);
            this->AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG n = --refs_;
        // The cast to Self runs the right destructor without a virtual one, which would take a
        // slot. Objects must therefore come from new, and this must not be touched after a Release
        // that may be the last.
        if (n == 0) delete static_cast<Self*>(this);
        return n;
    }
    // Not virtual, again to take no slot. QueryInterface calls it through Self, so a class such as
    // Settings can put its own version in its place.
    bool answers(REFIID iid) const {
        for (const auto& i : iids_)
            if (iid == i) return true;
        return false;
    }

protected:
    ~Object() = default;

private:
    std::vector<IID> iids_;
    std::atomic<ULONG> refs_{1};
};

// --- event args ---

class ContentLoadingArgs final : public Object<IUnknown, ContentLoadingArgs> {
public:
    // The id is the one given to the starting and completed events of the same navigation, so a
    // host can match the three.
    ContentLoadingArgs(bool error_page, UINT64 id)
        : Object({kContentLoadingArgs}), error_page_(error_page), id_(id) {}
    virtual HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* v) {
        if (!v) return E_POINTER;
        *v = error_page_;
        return S_OK;
    }
    virtual HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* v) {
        if (!v) return E_POINTER;
        *v = id_;
        return S_OK;
    }

private:
    bool error_page_;
    UINT64 id_;
};

class NavigationCompletedArgs final : public Object<IUnknown, NavigationCompletedArgs> {
public:
    NavigationCompletedArgs(bool ok, int status, UINT64 id, int http)
        : Object({kNavigationCompletedArgs, kNavigationCompletedArgs2}), ok_(ok), status_(status),
          id_(id), http_(http) {}
    virtual HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* v) {
        if (!v) return E_POINTER;
        *v = ok_;
        return S_OK;
    }
    virtual HRESULT STDMETHODCALLTYPE get_WebErrorStatus(int* v) {
        if (!v) return E_POINTER;
        *v = ok_ ? 0 : status_;
        return S_OK;
    }
    virtual HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* v) {
        if (!v) return E_POINTER;
        *v = id_;
        return S_OK;
    }

    virtual HRESULT STDMETHODCALLTYPE get_HttpStatusCode(int* v) {
        if (!v) return E_POINTER;
        *v = http_;
        return S_OK;
    }

private:
    bool ok_;
    int status_;
    UINT64 id_;
    int http_;
};

// Carries an answer back to the double: the host calls put_Cancel inside its handler, and
// start_navigation reads cancelled() when the handlers have returned. A later put_Cancel changes
// nothing.
class NavigationStartingArgs final : public Object<IUnknown, NavigationStartingArgs> {
public:
    NavigationStartingArgs(std::string uri, bool user, UINT64 id)
        : Object({kNavigationStartingArgs}), uri_(std::move(uri)), user_(user), id_(id) {}
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* v) { return copy_out(uri_, v); }
    virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* v) {
        if (!v) return E_POINTER;
        *v = user_;
        return S_OK;
    }
    virtual HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* v) {
        if (!v) return E_POINTER;
        *v = FALSE;
        return S_OK;
    }
    virtual HRESULT STDMETHODCALLTYPE get_RequestHeaders(IUnknown**) {
        // The number is this method's slot: three for IUnknown, then the three getters above.
        return unexpected("NavigationStartingEventArgs", 6);
    }
    virtual HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* v) {
        if (!v) return E_POINTER;
        *v = cancel_;
        return S_OK;
    }
    virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL v) {
        cancel_ = v != FALSE;
        return S_OK;
    }
    virtual HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* v) {
        if (!v) return E_POINTER;
        *v = id_;
        return S_OK;
    }
    bool cancelled() const { return cancel_; }

private:
    std::string uri_;
    bool user_;
    UINT64 id_;
    bool cancel_ = false;
};

// Only the first version: a host asking for ...Args2 learns the runtime is older.
class ProcessFailedArgs final : public Object<IUnknown, ProcessFailedArgs> {
public:
    explicit ProcessFailedArgs(int kind) : Object({kProcessFailedArgs}), kind_(kind) {}
    virtual HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(int* v) {
        if (!v) return E_POINTER;
        *v = kind_;
        return S_OK;
    }

private:
    int kind_;
};

class DevToolsEventArgs final : public Object<IUnknown, DevToolsEventArgs> {
public:
    explicit DevToolsEventArgs(std::string json) : Object({}), json_(std::move(json)) {}
    virtual HRESULT STDMETHODCALLTYPE get_ParameterObjectAsJson(LPWSTR* v) {
        return copy_out(json_, v);
    }

private:
    std::string json_;
};

class WebMessageArgs final : public Object<IUnknown, WebMessageArgs> {
public:
    // The text is what TryGetWebMessageAsString gives and json is the same message as JSON. For
    // the string hi, text is hi and json is "hi" with its quotes.
    WebMessageArgs(std::string source, std::string json, bool is_string, std::string text)
        : Object({kWebMessageArgs}), source_(std::move(source)), json_(std::move(json)),
          is_string_(is_string), text_(std::move(text)) {}
    virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* v) { return copy_out(source_, v); }
    virtual HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* v) { return copy_out(json_, v); }
    virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* v) {
        if (!v) return E_POINTER;
        // A message that is not a string fails here with a null out pointer, so the host has to
        // fall back on get_WebMessageAsJson.
        if (!is_string_) {
            *v = nullptr;
            return E_INVALIDARG;
        }
        return copy_out(text_, v);
    }

private:
    std::string source_, json_;
    bool is_string_;
    std::string text_;
};

// Holds a reference of its own on the content stream, so the host may release the stream once the
// response is made. A null stream is allowed and means no body.
class Response final : public Object<IResponse, Response> {
public:
    Response(IStream* content, int status, std::string reason, std::string headers)
        : Object({kResponse}), content_(content), status_(status), reason_(std::move(reason)),
          headers_(std::move(headers)) {
        if (content_) content_->AddRef();
    }
    ~Response() {
        if (content_) content_->Release();
    }
    HRESULT STDMETHODCALLTYPE get_Content(IStream** v) override {
        if (!v) return E_POINTER;
        *v = content_;
        if (content_) content_->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Content(IStream* v) override {
        // The new stream gets its reference before the old one is released, so setting the stream
        // that is already there does not destroy it in between.
        if (v) v->AddRef();
        if (content_) content_->Release();
        content_ = v;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Headers(IUnknown**) override { return unexpected("Response", 5); }
    HRESULT STDMETHODCALLTYPE get_StatusCode(int* v) override {
        if (!v) return E_POINTER;
        *v = status_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_StatusCode(int v) override {
        status_ = v;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* v) override { return copy_out(reason_, v); }
    HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR v) override {
        reason_ = utf8(v);
        return S_OK;
    }
    // Not part of the COM interface; request_resource uses it to log the header text as the host
    // passed it.
    const std::string& headers() const { return headers_; }

private:
    IStream* content_;
    int status_;
    std::string reason_, headers_;
};

// A GET request with no body: get_Content succeeds with a null stream. The calls that log
// themselves as unexpected pass their own slot numbers, which have to follow the order of the
// methods here.
class Request final : public Object<IUnknown, Request> {
public:
    explicit Request(std::string uri) : Object({kRequest}), uri_(std::move(uri)) {}
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* v) { return copy_out(uri_, v); }
    virtual HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR) { return unexpected("Request", 4); }
    virtual HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* v) { return copy_out("GET", v); }
    virtual HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR) { return unexpected("Request", 6); }
    virtual HRESULT STDMETHODCALLTYPE get_Content(IStream** v) {
        if (!v) return E_POINTER;
        *v = nullptr;
        return S_OK;
    }
    virtual HRESULT STDMETHODCALLTYPE put_Content(IStream*) { return unexpected("Request", 8); }
    virtual HRESULT STDMETHODCALLTYPE get_Headers(IUnknown**) { return unexpected("Request", 9); }

private:
    std::string uri_;
};

class ResourceRequestedArgs final : public Object<IUnknown, ResourceRequestedArgs> {
public:
    explicit ResourceRequestedArgs(std::string uri)
        : Object({kResourceRequestedArgs}), request_(new Request(std::move(uri))) {}
    ~ResourceRequestedArgs() {
        request_->Release();
        if (response_) response_->Release();
    }
    virtual HRESULT STDMETHODCALLTYPE get_Request(IUnknown** v) {
        if (!v) return E_POINTER;
        // Out pointers are given with a reference the host must release; the one held by this
        // object is dropped in the destructor.
        request_->AddRef();
        *v = request_;
        return S_OK;
    }
    virtual HRESULT STDMETHODCALLTYPE get_Response(IResponse** v) {
        if (!v) return E_POINTER;
        *v = response_;
        if (response_) response_->AddRef();
        return S_OK;
    }
    virtual HRESULT STDMETHODCALLTYPE put_Response(IResponse* v) {
        // The same order as in Response::put_Content: take the new reference before dropping the
        // old, so that setting one response twice is harmless. Null clears the response.
        if (v) v->AddRef();
        if (response_) response_->Release();
        response_ = v;
        return S_OK;
    }
    virtual HRESULT STDMETHODCALLTYPE GetDeferral(IUnknown**) {
        return unexpected("WebResourceRequestedEventArgs", 6);
    }
    virtual HRESULT STDMETHODCALLTYPE get_ResourceContext(int* v) {
        if (!v) return E_POINTER;
        *v = 1;
        return S_OK;
    }
    // Lends the pointer without adding a reference. It stays valid as long as the args object
    // lives, so the args must be released last.
    IResponse* response() const { return response_; }

private:
    Request* request_;
    IResponse* response_ = nullptr;
};

// --- the process list: one renderer per web view, running its main frame ---

class ProcessInfo final : public Object<IUnknown, ProcessInfo> {
public:
    explicit ProcessInfo(INT32 pid) : Object({kProcessInfo}), pid_(pid) {}
    virtual HRESULT STDMETHODCALLTYPE get_ProcessId(INT32* v) {
        if (!v) return E_POINTER;
        *v = pid_;
        return S_OK;
    }
    virtual HRESULT STDMETHODCALLTYPE get_Kind(int* v) {
        if (!v) return E_POINTER;
        *v = 1; // renderer
        return S_OK;
    }

private:
    INT32 pid_;
};

class FrameInfo final : public Object<IUnknown, FrameInfo> {
public:
    explicit FrameInfo(std::string source)
        : Object({kFrameInfo, kFrameInfo2}), source_(std::move(source)) {}
    virtual HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* v) { return copy_out("", v); }
    virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* v) { return copy_out(source_, v); }
    virtual HRESULT STDMETHODCALLTYPE get_ParentFrameInfo(IUnknown** v) {
        if (!v) return E_POINTER;
        *v = nullptr;
        return S_OK;
    }
    virtual HRESULT STDMETHODCALLTYPE get_FrameId(UINT32* v) {
        if (!v) return E_POINTER;
        *v = 1;
        return S_OK;
    }
    virtual HRESULT STDMETHODCALLTYPE get_FrameKind(int* v) {
        if (!v) return E_POINTER;
        *v = 1; // main frame
        return S_OK;
    }

private:
    std::string source_;
};

class FrameInfoIterator final : public Object<IUnknown, FrameInfoIterator> {
public:
    explicit FrameInfoIterator(std::string source)
        : Object({kFrameInfoIterator}), source_(std::move(source)) {}
    virtual HRESULT STDMETHODCALLTYPE get_HasCurrent(BOOL* v) {
        if (!v) return E_POINTER;
        *v = !done_;
        return S_OK;
    }
    virtual HRESULT STDMETHODCALLTYPE GetCurrent(IUnknown** v) {
        if (!v) return E_POINTER;
        if (done_) return E_FAIL;
        *v = new FrameInfo(source_);
        return S_OK;
    }
    virtual HRESULT STDMETHODCALLTYPE MoveNext(BOOL* v) {
        if (!v) return E_POINTER;
        done_ = true;
        *v = FALSE;
        return S_OK;
    }

private:
    std::string source_;
    bool done_ = false;
};

class FrameInfoCollection final : public Object<IUnknown, FrameInfoCollection> {
public:
    explicit FrameInfoCollection(std::string source)
        : Object({kFrameInfoCollection}), source_(std::move(source)) {}
    virtual HRESULT STDMETHODCALLTYPE GetIterator(IUnknown** v) {
        if (!v) return E_POINTER;
        *v = new FrameInfoIterator(source_);
        return S_OK;
    }

private:
    std::string source_;
};

class ProcessExtendedInfo final : public Object<IUnknown, ProcessExtendedInfo> {
public:
    ProcessExtendedInfo(INT32 pid, std::string source)
        : Object({kProcessExtendedInfo}), pid_(pid), source_(std::move(source)) {}
    virtual HRESULT STDMETHODCALLTYPE get_ProcessInfo(IUnknown** v) {
        if (!v) return E_POINTER;
        *v = new ProcessInfo(pid_);
        return S_OK;
    }
    virtual HRESULT STDMETHODCALLTYPE get_AssociatedFrameInfos(IUnknown** v) {
        if (!v) return E_POINTER;
        *v = new FrameInfoCollection(source_);
        return S_OK;
    }

private:
    INT32 pid_;
    std::string source_;
};

// The renderer of the newest web view, or none (pid 0).
class ProcessExtendedInfoCollection final : public Object<IUnknown, ProcessExtendedInfoCollection> {
public:
    ProcessExtendedInfoCollection(INT32 pid, std::string source)
        : Object({kProcessExtendedInfoCollection}), pid_(pid), source_(std::move(source)) {}
    virtual HRESULT STDMETHODCALLTYPE get_Count(UINT32* v) {
        if (!v) return E_POINTER;
        *v = pid_ ? 1 : 0;
        return S_OK;
    }
    virtual HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 i, IUnknown** v) {
        if (!v) return E_POINTER;
        if (i != 0 || !pid_) return E_INVALIDARG;
        *v = new ProcessExtendedInfo(pid_, source_);
        return S_OK;
    }

private:
    INT32 pid_;
    std::string source_;
};

// --- settings ---

#define BOOL_PROPERTY(name)                                                                        \
    virtual HRESULT STDMETHODCALLTYPE get_##name(BOOL* v) { return get_bool(#name, v); }           \
    virtual HRESULT STDMETHODCALLTYPE put_##name(BOOL v) { return put_bool(#name, v); }

// One vtable serves all versions of the settings interface, since each extends the one before. The
// limit changes only which IIDs are answered: with ZV_WV2_SETTINGS_MAX=3, versions 1 to 3 are
// given and 4 to 9 are refused. The order of the properties below is the slot order.
class Settings final : public Object<IUnknown, Settings> {
public:
    Settings() : Object({}) {
        const std::string max = env("ZV_WV2_SETTINGS_MAX");
        max_ = max.empty() ? 9 : std::atoi(max.c_str());
    }
    BOOL_PROPERTY(IsScriptEnabled)                // 3, 4
    BOOL_PROPERTY(IsWebMessageEnabled)            // 5, 6
    BOOL_PROPERTY(AreDefaultScriptDialogsEnabled) // 7, 8
    BOOL_PROPERTY(IsStatusBarEnabled)             // 9, 10
    BOOL_PROPERTY(AreDevToolsEnabled)             // 11, 12
    BOOL_PROPERTY(AreDefaultContextMenusEnabled)  // 13, 14
    BOOL_PROPERTY(AreHostObjectsAllowed)          // 15, 16
    BOOL_PROPERTY(IsZoomControlEnabled)           // 17, 18
    BOOL_PROPERTY(IsBuiltInErrorPageEnabled)      // 19, 20
    FILLER("Settings2", 21)
    FILLER("Settings2", 22)
    BOOL_PROPERTY(AreBrowserAcceleratorKeysEnabled) // 23, 24
    BOOL_PROPERTY(IsPasswordAutosaveEnabled)        // 25, 26
    BOOL_PROPERTY(IsGeneralAutofillEnabled)         // 27, 28
    BOOL_PROPERTY(IsPinchZoomEnabled)               // 29, 30
    BOOL_PROPERTY(IsSwipeNavigationEnabled)         // 31, 32
    FILLER("Settings7", 33)
    FILLER("Settings7", 34)
    BOOL_PROPERTY(IsReputationCheckingRequired)    // 35, 36
    BOOL_PROPERTY(IsNonClientRegionSupportEnabled) // 37, 38

    bool answers(REFIID iid) const {
        // Stops at 9 even if the switch names a larger number, because kSettings has no entry
        // beyond that.
        for (int i = 1; i <= 9 && i <= max_; ++i)
            if (iid == kSettings[i]) return true;
        return false;
    }

private:
    // Reports fixed values and does not reflect what put_bool was given; what the host set is to
    // be read from the log. The two names below read as off and the others as on.
    HRESULT get_bool(const char* name, BOOL* v) {
        if (!v) return E_POINTER;
        *v = std::string(name) == "IsPasswordAutosaveEnabled" ||
                     std::string(name) == "IsNonClientRegionSupportEnabled"
                 ? FALSE
                 : TRUE;
        Line("Settings.get").str("name", name).write();
        return S_OK;
    }
    HRESULT put_bool(const char* name, BOOL v) {
        // The name is joined to the prefix here, so the switch is written as, for example,
        // ZV_WV2_FAIL=Settings.put_IsScriptEnabled. The refusal comes first, so a refused setting
        // leaves no "Settings.put" line.
        if (const HRESULT hr = refused(std::string("Settings.put_") + name); FAILED(hr)) return hr;
        Line("Settings.put").str("name", name).flag("value", v != FALSE).write();
        return S_OK;
    }
    int max_;
};

// --- the web view ---

struct Handlers {
    // The registered handlers with their tokens, in the order they were added, which is also the
    // order they are called in. Each entry holds one reference on its handler.
    std::vector<std::pair<long long, IEventHandler*>> list;
    long long next = 1;
    HRESULT add(IEventHandler* h, Token* t) {
        if (!h || !t) return E_INVALIDARG;
        h->AddRef();
        // Tokens count up from 1 for each event and are not reused, so removing with an old token
        // gives E_INVALIDARG and does not hit a newer handler.
        t->value = next;
        list.emplace_back(next++, h);
        return S_OK;
    }
    HRESULT remove(Token t) {
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (it->first == t.value) {
                it->second->Release();
                list.erase(it);
                return S_OK;
            }
        }
        return E_INVALIDARG;
    }
    void fire(IWebView* sender, IUnknown* args) {
        // Goes through a copy, because a handler may add or remove handlers while it runs and that
        // would invalidate iterators into the list. One added during the event is first called at
        // the next one.
        auto copy = list;
        for (auto& [token, h] : copy) {
            // Keeps the handler alive during its own call, even if it removes itself and the list
            // drops its reference.
            h->AddRef();
            h->Invoke(sender, args);
            h->Release();
        }
    }
    void clear() {
        for (auto& [t, h] : list)
            h->Release();
        list.clear();
    }
};

// GetDevToolsProtocolEventReceiver's object: its handlers are the web view's for that event.
class DevToolsReceiver final : public Object<IDevToolsReceiver, DevToolsReceiver> {
public:
    DevToolsReceiver(IUnknown* owner, Handlers* handlers, std::string event)
        : Object({}), owner_(owner), handlers_(handlers), event_(std::move(event)) {
        owner_->AddRef();
    }
    ~DevToolsReceiver() { owner_->Release(); }
    HRESULT STDMETHODCALLTYPE add_DevToolsProtocolEventReceived(IEventHandler* h,
                                                                Token* t) override {
        Line("add_DevToolsProtocolEventReceived").str("event", event_).write();
        return handlers_->add(h, t);
    }
    HRESULT STDMETHODCALLTYPE remove_DevToolsProtocolEventReceived(Token t) override {
        return handlers_->remove(t);
    }

private:
    IUnknown* owner_;
    Handlers* handlers_;
    std::string event_;
};

// The schemes the runtime shows itself; any other goes to the system's handler for it.
bool shown_scheme(const std::string& uri) {
    for (const char* scheme : {"https:", "http:", "about:", "data:", "blob:"})
        if (uri.rfind(scheme, 0) == 0) return true;
    return false;
}

// --- new windows, downloads: args, deferrals, window features, download operations ---

class Environment;

// GetDeferral's object: Complete runs the event's continuation once.
class Deferral final : public Object<IDeferral, Deferral> {
public:
    explicit Deferral(std::function<void()> done) : Object({kDeferral}), done_(std::move(done)) {}
    HRESULT STDMETHODCALLTYPE Complete() override {
        if (!done_) {
            Line("Deferral.Complete").flag("again", true).write();
            return E_UNEXPECTED;
        }
        Line("Deferral.Complete").flag("again", false).write();
        auto done = std::move(done_);
        done_ = nullptr;
        done();
        return S_OK;
    }

private:
    std::function<void()> done_;
};

class WindowFeatures final : public Object<IUnknown, WindowFeatures> {
public:
    WindowFeatures(UINT32 width, UINT32 height)
        : Object({kWindowFeatures}), width_(width), height_(height) {}
    virtual HRESULT STDMETHODCALLTYPE get_HasPosition(BOOL* v) { return put(v, FALSE); }
    virtual HRESULT STDMETHODCALLTYPE get_HasSize(BOOL* v) { return put(v, width_ > 0); }
    virtual HRESULT STDMETHODCALLTYPE get_Left(UINT32* v) { return put(v, 0); }
    virtual HRESULT STDMETHODCALLTYPE get_Top(UINT32* v) { return put(v, 0); }
    virtual HRESULT STDMETHODCALLTYPE get_Height(UINT32* v) { return put(v, height_); }
    virtual HRESULT STDMETHODCALLTYPE get_Width(UINT32* v) { return put(v, width_); }
    virtual HRESULT STDMETHODCALLTYPE get_ShouldDisplayMenuBar(BOOL* v) { return put(v, TRUE); }
    virtual HRESULT STDMETHODCALLTYPE get_ShouldDisplayStatus(BOOL* v) { return put(v, TRUE); }
    virtual HRESULT STDMETHODCALLTYPE get_ShouldDisplayToolbar(BOOL* v) { return put(v, TRUE); }
    virtual HRESULT STDMETHODCALLTYPE get_ShouldDisplayScrollBars(BOOL* v) { return put(v, TRUE); }

private:
    template <typename T, typename V> static HRESULT put(T* out, V value) {
        if (!out) return E_POINTER;
        *out = static_cast<T>(value);
        return S_OK;
    }
    UINT32 width_, height_;
};

class NewWindowArgs final : public Object<IUnknown, NewWindowArgs> {
public:
    NewWindowArgs(std::string uri, bool user, UINT32 width, UINT32 height,
                  const Environment* opener_env)
        : Object({kNewWindowArgs}), uri_(std::move(uri)), user_(user), width_(width),
          height_(height), opener_env_(opener_env) {}
    ~NewWindowArgs() {
        if (new_window_) new_window_->Release();
    }
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* v) { return copy_out(uri_, v); }
    virtual HRESULT STDMETHODCALLTYPE put_NewWindow(IWebView* w);
    virtual HRESULT STDMETHODCALLTYPE get_NewWindow(IWebView** v) {
        if (!v) return E_POINTER;
        *v = new_window_;
        if (new_window_) new_window_->AddRef();
        return S_OK;
    }
    virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL v) {
        Line("NewWindowRequested.put_Handled").flag("value", v != FALSE).write();
        handled_ = v != FALSE;
        return S_OK;
    }
    virtual HRESULT STDMETHODCALLTYPE get_Handled(BOOL* v) {
        if (!v) return E_POINTER;
        *v = handled_;
        return S_OK;
    }
    virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* v) {
        if (!v) return E_POINTER;
        *v = user_;
        return S_OK;
    }
    virtual HRESULT STDMETHODCALLTYPE GetDeferral(IDeferral** v) {
        if (!v) return E_POINTER;
        Line("NewWindowRequested.GetDeferral").write();
        deferred_ = true;
        AddRef();
        *v = new Deferral([this] {
            settle();
            Release();
        });
        return S_OK;
    }
    virtual HRESULT STDMETHODCALLTYPE get_WindowFeatures(IUnknown** v) {
        if (!v) return E_POINTER;
        *v = new WindowFeatures(width_, height_);
        return S_OK;
    }

    // What the opener gets once the handler and any deferral are done; the first call wins.
    std::function<void(NewWindowArgs*)> on_settled;
    void handler_returned() {
        if (!deferred_) settle();
    }
    void settle() {
        if (settled_) return;
        settled_ = true;
        if (on_settled) on_settled(this);
    }
    const std::string& uri() const { return uri_; }
    IWebView* new_window() const { return new_window_; }
    bool handled() const { return handled_; }

private:
    std::string uri_;
    bool user_;
    UINT32 width_, height_;
    const Environment* opener_env_;
    IWebView* new_window_ = nullptr;
    bool handled_ = false;
    bool deferred_ = false;
    bool settled_ = false;
};

// COREWEBVIEW2_DOWNLOAD_STATE and the interrupt reasons the double uses.
enum : int { kDownloadInProgress = 0, kDownloadInterrupted = 1, kDownloadCompleted = 2 };
enum : int { kInterruptNone = 0, kInterruptNetworkFailed = 12, kInterruptUserCanceled = 26 };

class DownloadOperation final : public Object<IUnknown, DownloadOperation> {
public:
    DownloadOperation(std::string uri, std::string disposition, std::string path,
                      std::string mime = "text/csv")
        : Object({kDownloadOperation}), uri_(std::move(uri)), disposition_(std::move(disposition)),
          path_(std::move(path)), mime_(std::move(mime)) {}
    ~DownloadOperation() { state_changed.clear(); }
    virtual HRESULT STDMETHODCALLTYPE add_BytesReceivedChanged(IEventHandler* h, Token* t) {
        return bytes_changed_.add(h, t);
    }
    virtual HRESULT STDMETHODCALLTYPE remove_BytesReceivedChanged(Token t) {
        return bytes_changed_.remove(t);
    }
    virtual HRESULT STDMETHODCALLTYPE add_EstimatedEndTimeChanged(IEventHandler* h, Token* t) {
        return end_time_changed_.add(h, t);
    }
    virtual HRESULT STDMETHODCALLTYPE remove_EstimatedEndTimeChanged(Token t) {
        return end_time_changed_.remove(t);
    }
    virtual HRESULT STDMETHODCALLTYPE add_StateChanged(IEventHandler* h, Token* t) {
        Line("DownloadOperation.add_StateChanged").write();
        return state_changed.add(h, t);
    }
    virtual HRESULT STDMETHODCALLTYPE remove_StateChanged(Token t) {
        return state_changed.remove(t);
    }
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* v) { return copy_out(uri_, v); }
    virtual HRESULT STDMETHODCALLTYPE get_ContentDisposition(LPWSTR* v) {
        return copy_out(disposition_, v);
    }
    virtual HRESULT STDMETHODCALLTYPE get_MimeType(LPWSTR* v) { return copy_out(mime_, v); }
    virtual HRESULT STDMETHODCALLTYPE get_TotalBytesToReceive(INT64* v) { return put(v, bytes()); }
    virtual HRESULT STDMETHODCALLTYPE get_BytesReceived(INT64* v) {
        return put(v, state_ == kDownloadCompleted ? bytes() : 0);
    }
    virtual HRESULT STDMETHODCALLTYPE get_EstimatedEndTime(LPWSTR* v) {
        return copy_out("2027-01-01T00:00:00Z", v);
    }
    virtual HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* v) { return copy_out(path_, v); }
    virtual HRESULT STDMETHODCALLTYPE get_State(int* v) { return put(v, state_); }
    virtual HRESULT STDMETHODCALLTYPE get_InterruptReason(int* v) { return put(v, reason_); }
    virtual HRESULT STDMETHODCALLTYPE Cancel() {
        Line("DownloadOperation.Cancel").write();
        return S_OK;
    }
    virtual HRESULT STDMETHODCALLTYPE Pause() { return unexpected("DownloadOperation", 19); }
    virtual HRESULT STDMETHODCALLTYPE Resume() { return unexpected("DownloadOperation", 20); }
    virtual HRESULT STDMETHODCALLTYPE get_CanResume(BOOL* v) { return put(v, FALSE); }

    // The body the double "receives": the address itself, so two downloads differ.
    std::string body() const { return "download of " + uri_ + "\n"; }
    long long bytes() const { return static_cast<long long>(body().size()); }
    void set_path(std::string path) { path_ = std::move(path); }
    const std::string& path() const { return path_; }
    void finish(int state, int reason) {
        state_ = state;
        reason_ = reason;
        Line("download.state").str("path", path_).num("state", state).num("reason", reason).write();
        // The sender is the operation; the args carry nothing.
        state_changed.fire(reinterpret_cast<IWebView*>(static_cast<IUnknown*>(this)), nullptr);
    }
    Handlers state_changed;

private:
    template <typename T, typename V> static HRESULT put(T* out, V value) {
        if (!out) return E_POINTER;
        *out = static_cast<T>(value);
        return S_OK;
    }
    std::string uri_, disposition_, path_, mime_;
    int state_ = kDownloadInProgress;
    int reason_ = kInterruptNone;
    Handlers bytes_changed_, end_time_changed_;
};

class DownloadStartingArgs final : public Object<IUnknown, DownloadStartingArgs> {
public:
    explicit DownloadStartingArgs(DownloadOperation* op)
        : Object({kDownloadStartingArgs}), op_(op), path_(op->path()) {
        op_->AddRef();
    }
    ~DownloadStartingArgs() { op_->Release(); }
    virtual HRESULT STDMETHODCALLTYPE get_DownloadOperation(IUnknown** v) {
        if (!v) return E_POINTER;
        op_->AddRef();
        *v = op_;
        return S_OK;
    }
    virtual HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* v) {
        if (!v) return E_POINTER;
        *v = cancel_;
        return S_OK;
    }
    virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL v) {
        Line("DownloadStarting.put_Cancel").flag("value", v != FALSE).write();
        cancel_ = v != FALSE;
        return S_OK;
    }
    virtual HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* v) { return copy_out(path_, v); }
    virtual HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR v) {
        Line("DownloadStarting.put_ResultFilePath").wstr("value", v).write();
        if (!v) return E_INVALIDARG;
        path_ = utf8(v);
        return S_OK;
    }
    virtual HRESULT STDMETHODCALLTYPE get_Handled(BOOL* v) {
        if (!v) return E_POINTER;
        *v = handled_;
        return S_OK;
    }
    virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL v) {
        Line("DownloadStarting.put_Handled").flag("value", v != FALSE).write();
        handled_ = v != FALSE;
        return S_OK;
    }
    virtual HRESULT STDMETHODCALLTYPE GetDeferral(IDeferral** v) {
        if (!v) return E_POINTER;
        deferred_ = true;
        AddRef();
        *v = new Deferral([this] {
            settle();
            Release();
        });
        return S_OK;
    }

    std::function<void(DownloadStartingArgs*)> on_settled;
    void handler_returned() {
        if (!deferred_) settle();
    }
    void settle() {
        if (settled_) return;
        settled_ = true;
        if (on_settled) on_settled(this);
    }
    bool cancelled() const { return cancel_; }
    bool handled() const { return handled_; }
    const std::string& path() const { return path_; }

private:
    DownloadOperation* op_;
    std::string path_;
    bool cancel_ = false;
    bool handled_ = false;
    bool deferred_ = false;
    bool settled_ = false;
};

bool glob(const char* p, const char* s) {
    if (!*p) return !*s;
    // Tries the star as empty first; if the rest does not match, the star takes one character and
    // the same pattern is tried again.
    if (*p == '*') return glob(p + 1, s) || (*s && glob(p, s + 1));
    if (*p == '\\' && p[1]) {
        return *s == p[1] && glob(p + 2, s + 1);
    }
    if (*s && (*p == '?' || *p == *s)) return glob(p + 1, s + 1);
    return false;
}

class Environment;
class WebView;

// The scenario belongs to the process, not to one web view: a host that re-creates its web
// view carries on with the steps that are left, on the newest web view.
struct Scenario {
    // Filled once by run_scenario and taken from the front by next_step, so a new web view finds
    // just the steps that are left.
    std::deque<std::string> steps;
    // Set by the first accepted Navigate in the process, so the scenario file is not loaded again
    // when a second web view navigates.
    bool started = false;
    WebView* current = nullptr; // the newest web view, not owned
    int host_completions = 0;   // navigations started by Navigate that have completed
    int mark = 0;               // host_completions when the last step that is not a wait began
    bool awaiting = false;
    // Numbers the waits, so the timer of a wait that is already over can tell that the present one
    // is not its own.
    int await_seq = 0;
    int host_navigates = 0;
};
Scenario g_scenario;
int g_scripts_added = 0;        // AddScriptToExecuteOnDocumentCreated calls in this process
int g_webview_ids = 0;          // web views made in this process, numbered from 1
std::vector<WebView*> g_popups; // web views given to a page as its new window, oldest first
int g_host_navigations = 0;     // Navigate calls in this process
int g_devtools_calls = 0;       // CallDevToolsProtocolMethod calls in this process

// Declared early because the web view and the navigation count call it, while its body needs the
// complete WebView class.
void next_step();

// The environment's browser process is gone (failed) or ends with its last web view.
void browser_exits(Environment* env, bool failed);
void webview_closed(Environment* env);

// ZV_WV2_UNREACHABLE: whether the host's next Navigate fails, and with which status.
int unreachable_status() {
    // With "2:9" the first two calls return 9 and the third returns 0, which means the navigation
    // succeeds. Each call counts as one navigation, so Navigate must ask just once per accepted
    // call.
    const std::string setting = env("ZV_WV2_UNREACHABLE");
    if (setting.empty()) return 0;
    const int count = std::atoi(setting.c_str());
    const std::size_t colon = setting.find(':');
    const int status = colon == std::string::npos ? 12 : std::atoi(setting.c_str() + colon + 1);
    return ++g_scenario.host_navigates <= count ? status : 0;
}

// As the answer's status: the answer is an attachment, which the runtime downloads.
constexpr int kAttachment = -1;

// ZV_WV2_ATTACHMENT: whether the host's next Navigate is answered as an attachment.
bool host_attachment() {
    static int answered = 0;
    return ++answered <= std::atoi(env("ZV_WV2_ATTACHMENT").c_str());
}

// ZV_WV2_HTTP_STATUS: the status the host's next Navigate is answered with (200 once spent).
int host_http_status() {
    const std::string setting = env("ZV_WV2_HTTP_STATUS");
    const std::size_t colon = setting.find(':');
    if (colon == std::string::npos) return 200;
    static int answered = 0;
    return ++answered <= std::atoi(setting.c_str()) ? std::atoi(setting.c_str() + colon + 1) : 200;
}

void host_navigation_completed() {
    // Counts failed and cancelled navigations too, since they also complete. If a step is waiting,
    // the wait ends here and the mark moves up, so the same navigation cannot satisfy the next
    // wait as well.
    ++g_scenario.host_completions;
    if (!g_scenario.awaiting) return;
    g_scenario.awaiting = false;
    g_scenario.mark = g_scenario.host_completions;
    Line("scenario.awaited").flag("navigated", true).write();
    // Posted, so the next step starts after the current completion event has been dealt with.
    post([] { next_step(); });
}

// --- runtime versions ---

// Set by the scenario's new-version step: the runtime installed since the host started.
std::string g_installed_version;

std::string available_version() {
    if (!g_installed_version.empty()) return g_installed_version;
    const std::string v = env("ZV_WV2_AVAILABLE_VERSION");
    return v.empty() ? "137.0.3296.44" : v;
}

// What an environment made now runs.
std::string environment_version() {
    if (!g_installed_version.empty()) return g_installed_version;
    const std::string v = env("ZV_WV2_BROWSER_VERSION");
    return v.empty() ? available_version() : v;
}

void new_version_installed(const std::string& version);

class WebView final : public Object<IWebView, WebView> {
public:
    explicit WebView(Environment* env)
        : Object({kWebView, kWebViewLater[2], kWebViewLater[3], kWebViewLater[4]}), env_(env),
          id_(++g_webview_ids) {
        g_scenario.current = this;
    }
    ~WebView() {
        closed();
        if (g_scenario.current == this) g_scenario.current = nullptr;
    }

    HRESULT STDMETHODCALLTYPE get_Settings(IUnknown** v) override {
        if (!v) return E_POINTER;
        if (const HRESULT hr = refused("get_Settings"); FAILED(hr)) {
            *v = nullptr;
            return hr;
        }
        settings_->AddRef();
        *v = settings_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* v) override { return copy_out(source_, v); }
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
        if (!uri) return E_INVALIDARG;
        Line("Navigate").wstr("uri", uri).flag("closed", is_closed_).write();
        // A closed web view (Controller::Close, or its browser process gone) refuses calls.
        if (is_closed_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
        const bool first = !g_scenario.started;
        g_scenario.started = true;
        const int status = unreachable_status();
        const int http = host_attachment() ? kAttachment : host_http_status();
        std::function<void()> then =
            first ? std::function<void()>([] { run_scenario(); }) : nullptr;
        const std::string point = "navigation:" + std::to_string(++g_host_navigations);
        if (!holds(point)) {
            start_navigation(utf8(uri), status == 0, status, false, true, then, http);
            return S_OK;
        }
        AddRef();
        deliver(point, [this, target = utf8(uri), status, then, http](Outcome outcome) {
            const int error = outcome.ok ? status : static_cast<int>(outcome.code);
            start_navigation(target, error == 0, error, false, true, then, http);
            Release();
        });
        return S_OK;
    }
    // A document from the host's text, at about:blank, with the events of any navigation.
    HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) override {
        if (!html) return E_INVALIDARG;
        const std::string text = utf8(html);
        Line("NavigateToString")
            .num("chars", static_cast<long long>(wcslen(html)))
            .str("html", text)
            .flag("closed", is_closed_)
            .write();
        if (is_closed_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
        // At most 2 MB, as documented.
        if (wcslen(html) * sizeof(wchar_t) > 2u * 1024 * 1024) return E_INVALIDARG;
        start_navigation("about:blank", true, 0, false, false, nullptr);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_NavigationStarting(IEventHandler* h, Token* t) override {
        if (const HRESULT hr = refused("add_NavigationStarting"); FAILED(hr)) return hr;
        Line("add_NavigationStarting").write();
        return navigation_starting_.add(h, t);
    }
    HRESULT STDMETHODCALLTYPE remove_NavigationStarting(Token t) override {
        return navigation_starting_.remove(t);
    }
    HRESULT STDMETHODCALLTYPE add_ProcessFailed(IEventHandler* h, Token* t) override {
        if (const HRESULT hr = refused("add_ProcessFailed"); FAILED(hr)) return hr;
        Line("add_ProcessFailed").write();
        return process_failed_.add(h, t);
    }
    HRESULT STDMETHODCALLTYPE remove_ProcessFailed(Token t) override {
        return process_failed_.remove(t);
    }
    HRESULT STDMETHODCALLTYPE add_ContentLoading(IEventHandler* h, Token* t) override {
        if (const HRESULT hr = refused("add_ContentLoading"); FAILED(hr)) return hr;
        Line("add_ContentLoading").write();
        return content_loading_.add(h, t);
    }
    HRESULT STDMETHODCALLTYPE remove_ContentLoading(Token t) override {
        return content_loading_.remove(t);
    }
    HRESULT STDMETHODCALLTYPE add_NavigationCompleted(IEventHandler* h, Token* t) override {
        if (const HRESULT hr = refused("add_NavigationCompleted"); FAILED(hr)) return hr;
        Line("add_NavigationCompleted").write();
        return navigation_completed_.add(h, t);
    }
    HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(Token t) override {
        return navigation_completed_.remove(t);
    }
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(LPCWSTR script,
                                                                  IStringCompleted* done) override {
        if (!script) return E_INVALIDARG;
        Line("AddScriptToExecuteOnDocumentCreated").wstr("script", script).write();
        const std::string id = "script-" + std::to_string(++script_ids_);
        if (done) done->AddRef();
        AddRef();
        deliver("script:" + std::to_string(++g_scripts_added),
                [this, done, id, text = utf8(script)](Outcome outcome) {
                    // Active only from the completion on, as documented.
                    if (outcome.ok) document_scripts_.push_back(text);
                    if (done) {
                        if (outcome.ok)
                            done->Invoke(S_OK, wide(id).c_str());
                        else
                            done->Invoke(static_cast<HRESULT>(outcome.code), nullptr);
                        done->Release();
                    }
                    Release();
                });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, IStringCompleted* done) override {
        if (!script) return E_INVALIDARG;
        Line("ExecuteScript")
            .wstr("script", script)
            .str("document", source_)
            .num("navigation", navigations_)
            .flag("closed", is_closed_)
            .num("webview", id_)
            .write();
        if (is_closed_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
        if (done) done->AddRef();
        // A hung renderer runs nothing: the script and its completion wait for it.
        if (hung_) {
            Line("script.held").write();
            if (done) owed_.push_back(done);
            return S_OK;
        }
        post([done] {
            if (done) {
                done->Invoke(S_OK, L"null");
                done->Release();
            }
        });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(LPCWSTR method, LPCWSTR params,
                                                         IStringCompleted* done) override {
        if (!method || !params) return E_INVALIDARG;
        Line("CallDevToolsProtocolMethod")
            .wstr("method", method)
            .wstr("params", params)
            .flag("closed", is_closed_)
            .write();
        if (is_closed_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
        if (done) done->AddRef();
        AddRef();
        deliver("devtools:" + std::to_string(++g_devtools_calls),
                [this, done, crash = std::wstring(method) == L"Page.crash",
                 enable = std::wstring(method) == L"Page.enable"](Outcome outcome) {
                    // A refused method does nothing and says so in its completion.
                    if (!outcome.ok) {
                        if (done) done->Invoke(static_cast<HRESULT>(outcome.code), nullptr);
                    } else {
                        if (crash && !is_closed_) {
                            // A crash writes a report with the renderer's memory.
                            Line("crash.report").write();
                            renderer_gone();
                        }
                        if (!crash && enable && !is_closed_) page_enabled_ = true;
                        // The crashed target never answers its call.
                        if (done) done->Invoke(crash ? E_ABORT : S_OK, crash ? nullptr : L"{}");
                    }
                    if (done) done->Release();
                    Release();
                });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(LPCWSTR event,
                                                               IDevToolsReceiver** out) override {
        if (!event || !out) return E_POINTER;
        Line("GetDevToolsProtocolEventReceiver").wstr("event", event).write();
        const std::string name = utf8(event);
        *out = new DevToolsReceiver(static_cast<IWebView*>(this), &devtools_events_[name], name);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
        if (const HRESULT hr = refused("PostWebMessageAsJson"); FAILED(hr)) return hr;
        Line("PostWebMessageAsJson").wstr("json", json).write();
        return json ? S_OK : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE add_WebMessageReceived(IEventHandler* h, Token* t) override {
        if (const HRESULT hr = refused("add_WebMessageReceived"); FAILED(hr)) return hr;
        Line("add_WebMessageReceived").write();
        return web_message_.add(h, t);
    }
    HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(Token t) override {
        return web_message_.remove(t);
    }
    HRESULT STDMETHODCALLTYPE add_WebResourceRequested(IEventHandler* h, Token* t) override {
        if (const HRESULT hr = refused("add_WebResourceRequested"); FAILED(hr)) return hr;
        Line("add_WebResourceRequested").write();
        return resource_.add(h, t);
    }
    HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(Token t) override {
        return resource_.remove(t);
    }
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, int context) override {
        if (!uri) return E_INVALIDARG;
        if (const HRESULT hr = refused("AddWebResourceRequestedFilter"); FAILED(hr)) return hr;
        Line("AddWebResourceRequestedFilter").wstr("uri", uri).num("context", context).write();
        filters_.push_back(utf8(uri));
        return S_OK;
    }

    // --- new windows, closing, downloads ---
    HRESULT STDMETHODCALLTYPE add_NewWindowRequested(IEventHandler* h, Token* t) override {
        Line("add_NewWindowRequested").num("webview", id_).write();
        return new_window_requested_.add(h, t);
    }
    HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(Token t) override {
        return new_window_requested_.remove(t);
    }
    HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(IEventHandler* h, Token* t) override {
        Line("add_DocumentTitleChanged").num("webview", id_).write();
        return title_changed_.add(h, t);
    }
    HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(Token t) override {
        return title_changed_.remove(t);
    }
    HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* v) override { return copy_out(title_, v); }
    HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(IEventHandler* h, Token* t) override {
        Line("add_WindowCloseRequested").num("webview", id_).write();
        return close_requested_.add(h, t);
    }
    HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(Token t) override {
        return close_requested_.remove(t);
    }
    HRESULT STDMETHODCALLTYPE add_DownloadStarting(IEventHandler* h, Token* t) override {
        Line("add_DownloadStarting").num("webview", id_).write();
        return download_starting_.add(h, t);
    }
    HRESULT STDMETHODCALLTYPE remove_DownloadStarting(Token t) override {
        return download_starting_.remove(t);
    }

    int id() const { return id_; }
    int navigations() const { return navigations_; }
    const Environment* environment() const { return env_; }
    long long scripts_active() const { return static_cast<long long>(document_scripts_.size()); }
    void set_external_drop(bool allow) { external_drop_ = allow; }
    bool external_drop() const { return external_drop_; }

    // Controller::Close releases every handler, completions the renderer owed among them.
    void closed() {
        end_renderer_process();
        new_window_requested_.clear();
        title_changed_.clear();
        close_requested_.clear();
        download_starting_.clear();
        for (auto& [name, handlers] : devtools_events_)
            handlers.clear();
        page_enabled_ = false;
        pending_unload_ = nullptr;
        for (auto it = g_popups.begin(); it != g_popups.end(); ++it) {
            if (*it == this) {
                g_popups.erase(it);
                break;
            }
        }
        hung_ = false;
        for (auto* done : std::exchange(owed_, {}))
            done->Release();
        navigation_starting_.clear();
        process_failed_.clear();
        content_loading_.clear();
        navigation_completed_.clear();
        web_message_.clear();
        resource_.clear();
        if (settings_) {
            settings_->Release();
            settings_ = nullptr;
        }
        is_closed_ = true;
    }

    // One scenario step on this web view; the next step is posted when it is over.
    void run_step(const std::string& step) {
        const auto word = [&](std::size_t& at) {
            const std::size_t end = step.find(' ', at);
            std::string w =
                step.substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end == std::string::npos ? step.size() : end + 1;
            return w;
        };
        std::size_t at = 0;
        const std::string kind = word(at);
        AddRef();
        if (kind == "navigate") {
            const std::string uri = word(at);
            const std::string outcome = word(at);
            const bool by_user = word(at) != "script";
            const bool http = outcome.rfind("http:", 0) == 0;
            const bool ok = outcome == "ok" || http;
            const int status = outcome.rfind("fail:", 0) == 0 ? std::atoi(outcome.c_str() + 5) : 12;
            start_navigation(
                uri, ok, status, by_user, false, [] { post([] { next_step(); }); },
                http ? std::atoi(outcome.c_str() + 5) : 200);
        } else if (kind == "message") {
            std::string source = word(at);
            if (source == "top") source = source_;
            const bool is_string = word(at) == "string";
            const std::string text = step.substr(at);
            post([this, source, is_string, text] {
                if (!is_closed_) {
                    Line("event.WebMessageReceived")
                        .str("source", source)
                        .flag("string", is_string)
                        .str("text", text)
                        .write();
                    auto* args =
                        new WebMessageArgs(source, is_string ? quote(text) : text, is_string, text);
                    web_message_.fire(this, args);
                    args->Release();
                }
                post([] { next_step(); });
            });
        } else if (kind == "resource") {
            const std::string uri = word(at);
            post([this, uri] {
                if (!is_closed_) request_resource(uri);
                post([] { next_step(); });
            });
        } else if (kind == "crash") {
            const std::string what = word(at);
            const int failed = what == "browser"        ? 0
                               : what == "render"       ? 1
                               : what == "unresponsive" ? 2
                               : what == "frame"        ? 3
                                                        : 6;
            post([this, failed] {
                if (!is_closed_) {
                    if (failed == 1) {
                        renderer_gone();
                    } else {
                        process_failed(failed);
                        // Without its browser process the web view is closed, as documented.
                        if (failed == 0) {
                            closed();
                            browser_exits(env_, true);
                        }
                    }
                }
                post([] { next_step(); });
            });
        } else if (kind == "new-version") {
            const std::string version = word(at);
            post([version] {
                new_version_installed(version);
                post([] { next_step(); });
            });
        } else if (kind == "hang") {
            const std::string how_long = word(at);
            post([this, how_long] {
                if (!is_closed_) hang(how_long == "forever" ? 0 : std::atoi(how_long.c_str()));
                post([] { next_step(); });
            });
        } else if (kind == "open") {
            // open <uri>|- user|script [<width>x<height>]: the page asks for a new window.
            const std::string uri = word(at);
            const bool user = word(at) == "user";
            const std::string size = word(at);
            const UINT32 width = static_cast<UINT32>(std::atoi(size.c_str()));
            const std::size_t x = size.find('x');
            const UINT32 height =
                x == std::string::npos ? 0 : static_cast<UINT32>(std::atoi(size.c_str() + x + 1));
            post([this, uri, user, width, height] {
                if (is_closed_) {
                    post([] { next_step(); });
                    return;
                }
                open_window(uri == "-" ? "" : uri, user, width, height);
            });
        } else if (kind == "popup") {
            // popup close|title <text>|navigate <uri>: in the newest window a page opened.
            const std::string what = word(at);
            const std::string rest = step.substr(at);
            post([what, rest] {
                if (g_popups.empty()) {
                    Line("scenario.no-popup").write();
                    post([] { next_step(); });
                    return;
                }
                g_popups.back()->popup_step(what, rest);
            });
        } else if (kind == "beforeunload") {
            // beforeunload none|stay|leave [<ms>]: the document's handler asks to stay, and the
            // operator answers the runtime's leave-page question after ms with that choice.
            const std::string how = word(at);
            const std::string ms = word(at);
            unload_answers_.clear();
            for (const auto& answer : split(how, ','))
                if (answer == "stay" || answer == "leave")
                    unload_answers_.push_back(answer == "leave");
            unload_ = unload_answers_.empty() ? 0 : 1;
            unload_ms_ = ms.empty() ? 300 : std::atoi(ms.c_str());
            Line("page.beforeunload").str("handler", how).num("webview", id_).write();
            post([] { next_step(); });
        } else if (kind == "download") {
            // download <uri> <file name> [ok|fail]
            const std::string uri = word(at);
            const std::string name = word(at);
            const std::string outcome = word(at);
            post([this, uri, name, outcome] {
                if (!is_closed_) download(uri, name, outcome != "fail");
                post([] { next_step(); });
            });
        } else if (kind == "dialog") {
            // dialog alert|confirm|prompt <ms> [spin]
            const std::string type = word(at);
            const int ms = std::atoi(word(at).c_str());
            const bool spin = word(at) == "spin";
            post([this, type, ms, spin] {
                if (is_closed_) {
                    post([] { next_step(); });
                    return;
                }
                script_dialog(type, ms, spin);
            });
        } else if (kind == "drop") {
            // drop file|address|inside: something dragged from outside, or within the page.
            const std::string what = word(at);
            post([this, what] {
                if (!is_closed_) drop(what);
                post([] { next_step(); });
            });
        } else {
            Line("scenario.bad-step").str("step", step).write();
            post([] { next_step(); });
        }
        Release();
    }

    void popup_step(const std::string& what, const std::string& rest) {
        AddRef();
        if (what == "close") {
            // window.close() from the page, or from its opener (which opened it).
            Line("event.WindowCloseRequested").num("webview", id_).write();
            close_requested_.fire(this, nullptr);
            post([] { next_step(); });
        } else if (what == "title") {
            title_ = rest;
            Line("event.DocumentTitleChanged").str("title", rest).num("webview", id_).write();
            title_changed_.fire(this, nullptr);
            post([] { next_step(); });
        } else if (what == "navigate") {
            start_navigation(rest, true, 0, true, false, [] { post([] { next_step(); }); });
        } else {
            Line("scenario.bad-step").str("step", "popup " + what).write();
            post([] { next_step(); });
        }
        Release();
    }

private:
    // NewWindowRequested on this (the opener's) web view, then what the opener gets.
    void open_window(const std::string& uri, bool user, UINT32 width, UINT32 height) {
        Line("event.NewWindowRequested")
            .str("uri", uri)
            .flag("userInitiated", user)
            .num("width", width)
            .num("height", height)
            .num("webview", id_)
            .write();
        auto* args = new NewWindowArgs(uri, user, width, height, env_);
        AddRef();
        args->on_settled = [this](NewWindowArgs* a) {
            auto* child = static_cast<WebView*>(a->new_window());
            if (child && !child->is_closed_) {
                Line("newwindow.opened").str("how", "host").num("webview", child->id_).write();
                // The opener keeps the scenario; the new window is reached with "popup".
                g_scenario.current = this;
                g_popups.push_back(child);
                child->AddRef();
                child->start_navigation(a->uri().empty() ? "about:blank" : a->uri(), true, 0, false,
                                        false, [] { post([] { next_step(); }); });
                post([child] { child->Release(); });
            } else {
                // Handled without a window: the page gets a dummy; neither: the runtime opens
                // a popup of its own, outside the host.
                Line("newwindow.opened")
                    .str("how", a->handled() ? "dummy" : "runtime-popup")
                    .write();
                post([] { next_step(); });
            }
            Release();
        };
        new_window_requested_.fire(this, args);
        args->handler_returned();
        args->Release();
    }

    void download(const std::string& uri, const std::string& name, bool succeeds,
                  const std::string& disposition = {}, const std::string& mime = "text/csv") {
        const std::string folder = env("USERPROFILE") + "\\Downloads";
        std::string path = folder + "\\" + name;
        // The runtime's default path never names a file that is there already.
        const std::size_t dot = name.rfind('.');
        const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
        const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
        for (int n = 1; GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; ++n)
            path = folder + "\\" + stem + " (" + std::to_string(n) + ")" + ext;
        auto* op = new DownloadOperation(
            uri, disposition.empty() ? "attachment; filename=\"" + name + "\"" : disposition, path,
            mime);
        auto* args = new DownloadStartingArgs(op);
        Line("event.DownloadStarting").str("uri", uri).str("path", path).write();
        AddRef();
        args->on_settled = [this, op, succeeds, folder](DownloadStartingArgs* a) {
            if (a->cancelled()) {
                op->finish(kDownloadInterrupted, kInterruptUserCanceled);
            } else {
                op->set_path(a->path());
                Line("download.dialog").flag("shown", !a->handled()).write();
                op->AddRef();
                post([op, succeeds, folder] {
                    if (!succeeds) {
                        op->finish(kDownloadInterrupted, kInterruptNetworkFailed);
                    } else {
                        CreateDirectoryW(wide(folder).c_str(), nullptr);
                        if (std::FILE* f = _wfopen(wide(op->path()).c_str(), L"wb")) {
                            const std::string body = op->body();
                            std::fwrite(body.data(), 1, body.size(), f);
                            std::fclose(f);
                        }
                        op->finish(kDownloadCompleted, kInterruptNone);
                    }
                    op->Release();
                });
            }
            Release();
        };
        download_starting_.fire(this, args);
        args->handler_returned();
        args->Release();
        op->Release();
    }

    void drop(const std::string& what) {
        if (what == "inside") {
            // The page's own drop zone: not an external drop, always delivered.
            Line("drop.page").flag("delivered", true).write();
        } else if (!external_drop_) {
            Line("drop.refused").str("what", what).write();
        } else {
            // Dropped content replaces the page, as a navigation the user made.
            const std::string uri =
                what == "file" ? "file:///C:/users/ticket.txt" : "https://dropped.example/";
            Line("drop.opened").str("uri", uri).write();
            start_navigation(uri, true, 0, true, false, nullptr);
        }
    }

    void process_failed(int kind) {
        Line("event.ProcessFailed").num("kind", kind).write();
        // The args object is made with one reference, lent to the handlers and released here. A
        // handler that wants it for longer has to call AddRef. The other events follow the same
        // pattern.
        auto* args = new ProcessFailedArgs(kind);
        process_failed_.fire(this, args);
        args->Release();
    }

    // The DevTools protocol's word of a script dialog, for hosts that enabled the Page domain.
    void dialog_event(bool opened, const std::string& type, bool result = true) {
        const char* name = opened ? "Page.javascriptDialogOpening" : "Page.javascriptDialogClosed";
        Line("devtools.event").str("event", name).flag("enabled", page_enabled_).write();
        if (!page_enabled_) return;
        const std::string json = opened ? "{\"url\":" + quote(source_) +
                                              ",\"message\":\"\",\"type\":" + quote(type) +
                                              ",\"hasBrowserHandler\":true,\"defaultPrompt\":\"\"}"
                                        : std::string("{\"result\":") +
                                              (result ? "true" : "false") + ",\"userInput\":\"\"}";
        auto* args = new DevToolsEventArgs(json);
        devtools_events_[name].fire(this, args);
        args->Release();
    }

    // The page's script waits on the dialog: its renderer answers nothing meanwhile.
    void script_dialog(const std::string& type, int ms, bool spin) {
        Line("dialog.opened").str("kind", type).num("webview", id_).write();
        dialog_event(true, type);
        hang(0);
        const int seq = hangs_;
        AddRef();
        after(static_cast<UINT>(ms), [this, type, spin, seq] {
            if (!is_closed_) {
                Line("dialog.closed").str("kind", type).num("webview", id_).write();
                dialog_event(false, type);
                if (!spin && hung_ && hangs_ == seq) answer_again(S_OK);
            }
            Release();
            post([] { next_step(); });
        });
    }

    // ms 0: until the renderer is ended.
    void hang(int ms) {
        Line("renderer.hang").num("ms", ms).write();
        hung_ = true;
        // Numbers the hangs, so timers left from an earlier one see a different number and stop.
        // With "hang 12000" the event comes at 0, 5 and 10 seconds, the scripts are answered at
        // 12, and the timer due at 15 finds the hang over.
        const int seq = ++hangs_;
        report_hang(seq);
        if (ms > 0) {
            // The timer may fire after the host has let go of the view, so it holds a reference,
            // released whether or not the hang is still on.
            AddRef();
            after(static_cast<UINT>(ms), [this, seq] {
                if (hung_ && hangs_ == seq && !is_closed_) answer_again(S_OK);
                Release();
            });
        }
    }

    void report_hang(int seq) {
        process_failed(2);
        AddRef();
        after(5000, [this, seq] {
            // Repeats only while the same hang lasts. Otherwise the chain ends here, and the
            // reference taken for the timer is released below.
            if (hung_ && hangs_ == seq && !is_closed_) report_hang(seq);
            Release();
        });
    }

    // The renderer takes its scripts again (S_OK), or is gone and never will (a failure).
    void answer_again(HRESULT result) {
        if (hung_) Line("renderer.answers").flag("gone", FAILED(result)).write();
        hung_ = false;
        if (auto waiting = std::exchange(pending_unload_, nullptr)) post(waiting);
        for (auto* done : std::exchange(owed_, {})) {
            done->Invoke(result, SUCCEEDED(result) ? L"null" : nullptr);
            done->Release();
        }
    }

    // A new document while the renderer hangs comes in a renderer of its own: the hang is over
    // for the page, and the completions the old document owed are dropped, never answered.
    void document_replaced() {
        Line("renderer.replaced").num("dropped", static_cast<long long>(owed_.size())).write();
        hung_ = false;
        for (auto* done : std::exchange(owed_, {}))
            done->Release();
    }

    void renderer_gone() {
        end_renderer_process();
        answer_again(E_ABORT);
        process_failed(1);
    }

public:
    const std::string& source() const { return source_; }

    // The renderer as a process of the system: made, suspended so that it runs nothing, when the
    // process list is first asked for; ended with its web view or when the renderer is replaced.
    // Ending it from outside (TerminateProcess) is the renderer gone, as the runtime reports it,
    // with no crash report.
    INT32 renderer_pid() {
        if (renderer_) return static_cast<INT32>(renderer_pid_);
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        wchar_t cmd[] = L"cmd.exe /c exit";
        if (!CreateProcessW(L"C:\\windows\\system32\\cmd.exe", cmd, nullptr, nullptr, FALSE,
                            CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
            Line("renderer.process-failed").num("error", GetLastError()).write();
            return 0;
        }
        CloseHandle(pi.hThread);
        renderer_ = pi.hProcess;
        renderer_pid_ = pi.dwProcessId;
        Line("renderer.process").num("pid", renderer_pid_).write();
        HANDLE watched = nullptr;
        DuplicateHandle(GetCurrentProcess(), renderer_, GetCurrentProcess(), &watched, SYNCHRONIZE,
                        FALSE, 0);
        AddRef();
        std::thread([this, watched, pid = renderer_pid_] {
            WaitForSingleObject(watched, INFINITE);
            CloseHandle(watched);
            post([this, pid] {
                // Not one the double ended itself.
                if (renderer_ && renderer_pid_ == pid) {
                    CloseHandle(std::exchange(renderer_, nullptr));
                    renderer_pid_ = 0;
                    Line("renderer.terminated").num("pid", pid).write();
                    if (!is_closed_) renderer_gone();
                }
                Release();
            });
        }).detach();
        return static_cast<INT32>(renderer_pid_);
    }

private:
    void end_renderer_process() {
        if (!renderer_) return;
        renderer_pid_ = 0;
        TerminateProcess(renderer_, 0);
        CloseHandle(std::exchange(renderer_, nullptr));
    }

    // http: the status of the answer that was shown (0 for a failed navigation).
    // A document whose beforeunload handler asks gets the runtime's leave-page question first;
    // a hung renderer runs no handler until it answers again.
    void start_navigation(std::string uri, bool ok, int status, bool user, bool host,
                          std::function<void()> then, int http = 200) {
        if (unload_ == 0) {
            begin_navigation(uri, ok, status, user, host, then, http);
            return;
        }
        if (hung_) {
            Line("beforeunload.waiting").str("uri", uri).num("webview", id_).write();
            pending_unload_ = [this, uri, ok, status, user, host, then, http] {
                if (!is_closed_) start_navigation(uri, ok, status, user, host, then, http);
            };
            return;
        }
        Line("dialog.opened").str("kind", "beforeunload").num("webview", id_).write();
        dialog_event(true, "beforeunload");
        AddRef();
        after(static_cast<UINT>(unload_ms_), [this, uri, ok, status, user, host, then, http] {
            // The answers in turn; the last one stands for every later question.
            const bool leave = !unload_answers_.empty() && unload_answers_.front();
            if (unload_answers_.size() > 1) unload_answers_.erase(unload_answers_.begin());
            Line("dialog.closed")
                .str("kind", "beforeunload")
                .str("answer", leave ? "leave" : "stay")
                .num("webview", id_)
                .write();
            if (!is_closed_) {
                dialog_event(false, "beforeunload", leave);
                if (leave) {
                    unload_ = 0;
                    begin_navigation(uri, ok, status, user, host, then, http);
                } else if (then) {
                    then(); // stayed: nothing navigates
                }
            }
            Release();
        });
    }

    void begin_navigation(std::string uri, bool ok, int status, bool user, bool host,
                          std::function<void()> then, int http) {
        const UINT64 id = static_cast<UINT64>(++navigations_);
        AddRef();
        post([this, uri, ok, status, user, host, id, then, http] {
            bool cancelled = false;
            if (!is_closed_) {
                Line("event.NavigationStarting")
                    .str("uri", uri)
                    .flag("userInitiated", user)
                    .num("id", static_cast<long long>(id))
                    .num("webview", id_)
                    .write();
                auto* args = new NavigationStartingArgs(uri, user, id);
                navigation_starting_.fire(this, args);
                cancelled = args->cancelled();
                args->Release();
            }
            // A scheme the web view does not show is handed to another program of the system,
            // after the runtime's question; no document comes of it, and the navigation fails.
            const bool external = !shown_scheme(uri);
            if (external && !cancelled && !is_closed_)
                Line("external.launch").str("scheme", uri.substr(0, uri.find(':'))).write();
            // An attachment is downloaded in place of a document.
            if (ok && http == kAttachment && !cancelled && !is_closed_)
                download(uri, "inicio.html", true, "attachment; filename=\"inicio.html\"",
                         "text/html");
            post([this, uri, ok, status, host, id, then, cancelled, http, external] {
                const bool attachment = ok && http == kAttachment;
                if (!is_closed_ && !cancelled && !external && !attachment) {
                    if (hung_) document_replaced();
                    source_ = uri;
                    unload_ = 0; // a new document has no handler yet
                    Line("document.created")
                        .str("uri", uri)
                        .num("scripts", static_cast<long long>(document_scripts_.size()))
                        .num("webview", id_)
                        .write();
                    Line("event.ContentLoading")
                        .str("uri", uri)
                        .flag("errorPage", !ok)
                        .num("webview", id_)
                        .write();
                    auto* args = new ContentLoadingArgs(!ok, id);
                    content_loading_.fire(this, args);
                    args->Release();
                }
                post([this, uri, ok, status, host, id, then, cancelled, http, external] {
                    if (!is_closed_) {
                        // A cancelled navigation completes as a failure, with no document; one
                        // handed to another program, or downloaded, as aborted.
                        const bool attachment = ok && http == kAttachment;
                        const bool success = ok && !cancelled && !external && !attachment;
                        const int error = cancelled ? 14 : external || attachment ? 9 : status;
                        Line("event.NavigationCompleted")
                            .str("uri", uri)
                            .flag("success", success)
                            .num("webErrorStatus", success ? 0 : error)
                            .num("httpStatus", success ? http : 0)
                            .num("id", static_cast<long long>(id))
                            .num("webview", id_)
                            .write();
                        auto* args =
                            new NavigationCompletedArgs(success, error, id, success ? http : 0);
                        navigation_completed_.fire(this, args);
                        args->Release();
                        if (host) host_navigation_completed();
                        if (then) then();
                    }
                    Release();
                });
            });
        });
    }

    static void run_scenario() {
        // Loads all steps at once, dropping a trailing carriage return and skipping blank lines.
        // With no scenario file the queue stays empty, and next_step logs "scenario.done" straight
        // away.
        const std::string path = env("ZV_WV2_SCENARIO");
        if (!path.empty()) {
            std::ifstream in(path);
            std::string line;
            while (std::getline(in, line)) {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (!line.empty()) g_scenario.steps.push_back(line);
            }
        }
        // The first navigation is not one a wait could be for.
        g_scenario.mark = g_scenario.host_completions;
        next_step();
    }

    void request_resource(const std::string& uri) {
        // Without a matching filter the event is logged but not raised, so a host that forgot its
        // filter shows up as "filtered" false with no response line after it.
        bool matched = false;
        for (const auto& f : filters_)
            matched = matched || glob(f.c_str(), uri.c_str());
        Line("event.WebResourceRequested").str("uri", uri).flag("filtered", matched).write();
        if (!matched) return;
        auto* args = new ResourceRequestedArgs(uri);
        resource_.fire(this, args);
        // Borrowed from args, which is therefore released at the very end of this method.
        IResponse* response = args->response();
        if (!response) {
            Line("resource.response").str("uri", uri).flag("set", false).write();
            args->Release();
            return;
        }
        int status = 0;
        response->get_StatusCode(&status);
        LPWSTR reason = nullptr;
        response->get_ReasonPhrase(&reason);
        bool has_reason = false;
        const std::string reason_text = take(S_OK, reason, &has_reason);
        IStream* stream = nullptr;
        response->get_Content(&stream);
        // The runtime reads response bodies on a thread of its own.
        std::string body;
        // The stream is used from another thread than the one that made it, so a host stream tied
        // to its own thread would show here. The join makes it valid to use the body, and to
        // release the stream, right after.
        if (stream) {
            std::thread reader([stream, &body] {
                LARGE_INTEGER zero = {};
                // Starts from the beginning, because the host may have left the position at the
                // end after writing the body.
                stream->Seek(zero, STREAM_SEEK_SET, nullptr);
                char buf[4096];
                ULONG got = 0;
                // Read may succeed with fewer bytes than asked for, so the loop ends on zero bytes
                // or a failure and not on a short read.
                while (SUCCEEDED(stream->Read(buf, sizeof buf, &got)) && got > 0)
                    body.append(buf, got);
            });
            reader.join();
            stream->Release();
        }
        // The body goes to a file of its own, since it can be binary and would not fit a JSON
        // line. With the log run.log the first one is run.log.body1, and the log line names it.
        const std::string body_file = env("ZV_WV2_LOG") + ".body" + std::to_string(++bodies_);
        if (std::FILE* f = std::fopen(body_file.c_str(), "wb")) {
            std::fwrite(body.data(), 1, body.size(), f);
            std::fclose(f);
        }
        Line("resource.response")
            .str("uri", uri)
            .flag("set", true)
            .num("status", status)
            .str("reason", reason_text)
            .str("headers", static_cast<Response*>(response)->headers())
            .num("bytes", static_cast<long long>(body.size()))
            .str("bodyFile", body_file)
            .write();
        args->Release();
    }

    Environment* env_;
    Settings* settings_ = new Settings();
    std::string source_ = "about:blank";
    int navigations_ = 0;
    int script_ids_ = 0;
    int bodies_ = 0;
    bool is_closed_ = false;
    bool hung_ = false;
    int hangs_ = 0;
    std::vector<IStringCompleted*> owed_; // completions a hung renderer has not given yet
    HANDLE renderer_ = nullptr;           // the renderer's process, once asked for
    DWORD renderer_pid_ = 0;
    std::vector<std::string> document_scripts_;
    std::vector<std::string> filters_;
    Handlers navigation_starting_, process_failed_, content_loading_, navigation_completed_,
        web_message_, resource_;
    // New windows, closing, downloads and drops.
    int id_;
    std::string title_;
    int unload_ = 0;                   // 1: the document's beforeunload handler asks
    std::vector<bool> unload_answers_; // the operator's answers, true to leave
    int unload_ms_ = 300;
    std::function<void()> pending_unload_; // a navigation waiting for a hung renderer
    bool external_drop_ = true;
    Handlers new_window_requested_, title_changed_, close_requested_, download_starting_;
    std::map<std::string, Handlers> devtools_events_; // by DevTools protocol event name
    bool page_enabled_ = false;                       // "Page.enable" has been called
};

HRESULT NewWindowArgs::put_NewWindow(IWebView* w) {
    if (!w) return E_INVALIDARG;
    auto* child = static_cast<WebView*>(w);
    Line("NewWindowRequested.put_NewWindow")
        .num("webview", child->id())
        .num("scripts", child->scripts_active())
        .flag("navigated", child->navigations() > 0)
        .flag("sameEnvironment", child->environment() == opener_env_)
        .flag("again", new_window_ != nullptr)
        .write();
    // Once only, a web view of the same environment that has not navigated yet.
    if (new_window_) return E_UNEXPECTED;
    if (child->navigations() > 0 || child->environment() != opener_env_) return E_INVALIDARG;
    w->AddRef();
    new_window_ = w;
    settle();
    return S_OK;
}

// Takes one step off the queue and starts it. Every kind of step leads back here when it is over,
// so one step is in progress at a time.
void next_step() {
    Scenario& sc = g_scenario;
    if (sc.steps.empty()) {
        Line("scenario.done").write();
        return;
    }
    const std::string step = sc.steps.front();
    sc.steps.pop_front();
    if (step.rfind("await-navigation", 0) == 0) {
        // A navigation may have completed before the wait began. With the mark at 2 and 3
        // completions the wait ends at once and the mark becomes 3, so a second wait needs another
        // navigation.
        if (sc.host_completions > sc.mark) {
            Line("scenario.awaited").flag("navigated", true).write();
            sc.mark = sc.host_completions;
            post([] { next_step(); });
            return;
        }
        sc.awaiting = true;
        const int seq = ++sc.await_seq;
        // The number follows the 16 characters of "await-navigation", and atoi skips the space in
        // front of it.
        const UINT ms = static_cast<UINT>(std::atoi(step.c_str() + 16));
        after(ms, [seq] {
            // Does nothing if a navigation ended the wait first, or if a later wait is now
            // running; otherwise the wait has timed out and the scenario goes on.
            if (!g_scenario.awaiting || g_scenario.await_seq != seq) return;
            g_scenario.awaiting = false;
            Line("scenario.awaited").flag("navigated", false).write();
            next_step();
        });
        return;
    }
    // Set before the step starts, so a navigation the host makes in reply to it counts for a
    // following await-navigation.
    sc.mark = sc.host_completions;
    if (!sc.current) {
        Line("scenario.no-webview").str("step", step).write();
        return;
    }
    sc.current->run_step(step);
}

class Controller final : public Object<IController, Controller> {
public:
    Controller(Environment* env, HWND parent)
        : Object({kController, kControllerLater[2], kControllerLater[3], kControllerLater[4]}),
          env_(env), parent_(parent), webview_(new WebView(env)) {}
    ~Controller() { webview_->Release(); }
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL v) override {
        Line("Controller.put_IsVisible").flag("value", v != FALSE).write();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT r) override {
        RECT client = {};
        GetClientRect(parent_, &client);
        Line("Controller.put_Bounds")
            .num("left", r.left)
            .num("top", r.top)
            .num("right", r.right)
            .num("bottom", r.bottom)
            .num("parentWidth", client.right)
            .num("parentHeight", client.bottom)
            .write();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE MoveFocus(int reason) override {
        Line("Controller.MoveFocus").num("reason", reason).write();
        return S_OK;
    }
    // Where drop-down lists and input-method windows open: the runtime asks the parent's
    // position again.
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
        RECT r = {};
        GetWindowRect(GetAncestor(parent_, GA_ROOT), &r);
        Line("Controller.NotifyParentWindowPositionChanged")
            .num("left", r.left)
            .num("top", r.top)
            .write();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Close() override {
        Line("Controller.Close").write();
        webview_->closed();
        if (!std::exchange(closed_, true)) webview_closed(env_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(IWebView** v) override {
        if (!v) return E_POINTER;
        webview_->AddRef();
        *v = webview_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_AllowExternalDrop(BOOL* v) override {
        if (!v) return E_POINTER;
        *v = webview_->external_drop();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL v) override {
        Line("Controller.put_AllowExternalDrop").flag("value", v != FALSE).write();
        webview_->set_external_drop(v != FALSE);
        return S_OK;
    }

private:
    Environment* env_;
    HWND parent_;
    WebView* webview_;
    bool closed_ = false;
};

class Environment;
std::vector<Environment*> g_environments; // alive, not owned

class NoArgs final : public Object<IUnknown, NoArgs> {
public:
    NoArgs() : Object({}) {}
};

class BrowserExitedArgs final : public Object<IUnknown, BrowserExitedArgs> {
public:
    explicit BrowserExitedArgs(int kind) : Object({kBrowserExitedArgs}), kind_(kind) {}
    virtual HRESULT STDMETHODCALLTYPE get_BrowserProcessExitKind(int* v) {
        if (!v) return E_POINTER;
        *v = kind_;
        return S_OK;
    }
    virtual HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* v) {
        if (!v) return E_POINTER;
        *v = 4242;
        return S_OK;
    }

private:
    int kind_;
};

// Browser processes of the data folder that have failed and not yet exited: while one lingers,
// a new environment on the folder is refused.
int g_dying_browsers = 0;
int g_controllers = 0; // CreateCoreWebView2Controller calls in this process

// ZV_WV2_CREATION_FAIL=<what>:<n>[:<hex>]: whether the n-th creation of that kind fails, and how.
HRESULT creation_failure(const char* what, int n) {
    const auto parts = split(env("ZV_WV2_CREATION_FAIL"), ':');
    if (parts.size() < 2 || parts[0] != what || std::atoi(parts[1].c_str()) != n) return S_OK;
    return static_cast<HRESULT>(parts.size() > 2 ? std::strtoul(parts[2].c_str(), nullptr, 16)
                                                 : 0x8007139FUL);
}

class Environment final : public Object<IEnvironment13, Environment> {
public:
    Environment() : Object({kEnvironment}), version_(environment_version()) {
        g_environments.push_back(this);
    }
    ~Environment() {
        new_version_.clear();
        std::erase(g_environments, this);
    }
    HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(IEventHandler* h, Token* t) override {
        Line("Environment.add_NewBrowserVersionAvailable").write();
        return new_version_.add(h, t);
    }
    HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(Token t) override {
        Line("Environment.remove_NewBrowserVersionAvailable").write();
        return new_version_.remove(t);
    }
    void fire_new_version() {
        auto* args = new NoArgs();
        // The handler's sender is the environment, in the slot a web view has elsewhere.
        new_version_.fire(reinterpret_cast<IWebView*>(static_cast<IEnvironment*>(this)), args);
        args->Release();
    }
    // Environment5 unless ZV_WV2_NO_ENV5=1 plays an older runtime.
    // Environment13 unless ZV_WV2_NO_ENV13=1 (no process list).
    bool answers(REFIID iid) const {
        if (iid == kEnvironment) return true;
        if (env("ZV_WV2_NO_ENV5") == "1") return false;
        return iid == kEnvironment5 || (iid == kEnvironment13 && env("ZV_WV2_NO_ENV13") != "1");
    }
    // The newest web view's renderer, or ZV_WV2_RENDERER_PID in its place.
    HRESULT STDMETHODCALLTYPE GetProcessExtendedInfos(IProcessInfosCompleted* done) override {
        if (!done) return E_INVALIDARG;
        Line("GetProcessExtendedInfos").write();
        done->AddRef();
        AddRef();
        post([this, done] {
            WebView* view = g_scenario.current;
            const std::string fake = env("ZV_WV2_RENDERER_PID");
            const INT32 pid = !view          ? 0
                              : fake.empty() ? view->renderer_pid()
                                             : std::atoi(fake.c_str());
            auto* list = new ProcessExtendedInfoCollection(pid, view ? view->source() : "");
            done->Invoke(S_OK, list);
            list->Release();
            done->Release();
            Release();
        });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_BrowserProcessExited(IEnvironmentEventHandler* h,
                                                       Token* t) override {
        Line("add_BrowserProcessExited").write();
        return exited_.add(reinterpret_cast<IEventHandler*>(h), t);
    }
    HRESULT STDMETHODCALLTYPE remove_BrowserProcessExited(Token t) override {
        Line("remove_BrowserProcessExited").write();
        return exited_.remove(t);
    }

    // A failed browser process exits after ZV_WV2_BROWSER_LINGER_MS (default at once), one
    // that ended with its last web view at once; the event comes after it is gone.
    void exits(bool failed) {
        if (!alive_) return;
        alive_ = false;
        const std::string linger = env("ZV_WV2_BROWSER_LINGER_MS");
        const UINT ms =
            failed && !linger.empty() ? static_cast<UINT>(std::atoi(linger.c_str())) : 0;
        if (failed) ++g_dying_browsers;
        AddRef();
        auto gone = [this, failed] {
            if (failed) --g_dying_browsers;
            if (!exited_.list.empty()) {
                Line("event.BrowserProcessExited").num("kind", failed ? 1 : 0).write();
                auto* args = new BrowserExitedArgs(failed ? 1 : 0);
                exited_.fire(reinterpret_cast<IWebView*>(static_cast<IEnvironment*>(this)), args);
                args->Release();
            }
            Release();
        };
        if (ms > 0)
            after(ms, gone);
        else
            post(gone);
    }
    void webview_opened() { ++webviews_; }
    void webview_closed() {
        if (--webviews_ == 0) exits(false);
    }
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(HWND parent,
                                                           IControllerCompleted* done) override {
        if (!done) return E_INVALIDARG;
        wchar_t cls[128] = {};
        GetClassNameW(parent, cls, 128);
        HWND root = GetAncestor(parent, GA_ROOT);
        wchar_t title[256] = {};
        GetWindowTextW(root, title, 256);
        Line("CreateCoreWebView2Controller")
            .wstr("parentClass", cls)
            .flag("parentIsChild", (GetWindowLongPtrW(parent, GWL_STYLE) & WS_CHILD) != 0)
            .wstr("rootTitle", title)
            .flag("rootMaximized", IsZoomed(root) != FALSE)
            .write();
        if (!IsWindow(parent)) return E_INVALIDARG;
        done->AddRef();
        AddRef();
        const HRESULT failure = creation_failure("controller", ++g_controllers);
        // "controller" holds every creation, "controller:<n>" the n-th of the process.
        const std::string nth = "controller:" + std::to_string(g_controllers);
        deliver(holds(nth) ? nth : "controller", [this, done, parent, failure](Outcome outcome) {
            if (!outcome.ok) {
                done->Invoke(static_cast<HRESULT>(outcome.code), nullptr);
            } else if (FAILED(failure)) {
                Line("controller.failed")
                    .num("hresult", static_cast<unsigned long>(failure))
                    .write();
                done->Invoke(failure, nullptr);
            } else if (!IsWindow(parent)) {
                // As documented: the parent went away before creation finished.
                Line("controller.aborted").write();
                done->Invoke(E_ABORT, nullptr);
            } else {
                auto* controller = new Controller(this, parent);
                webview_opened();
                done->Invoke(S_OK, controller);
                controller->Release();
            }
            done->Release();
            Release();
        });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status,
                                                        LPCWSTR reason, LPCWSTR headers,
                                                        IResponse** out) override {
        if (!out) return E_POINTER;
        Line("CreateWebResourceResponse")
            .num("status", status)
            .wstr("reason", reason)
            .wstr("headers", headers)
            .flag("content", content != nullptr)
            .write();
        *out = new Response(content, status, utf8(reason), utf8(headers));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* v) override {
        Line("Environment.get_BrowserVersionString").str("version", version_).write();
        return copy_out(version_, v);
    }

private:
    std::string version_;
    Handlers new_version_;
    Handlers exited_;
    bool alive_ = true;
    int webviews_ = 0;
};

void new_version_installed(const std::string& version) {
    g_installed_version = version;
    Line("event.NewBrowserVersionAvailable")
        .str("version", version)
        .num("environments", static_cast<long long>(g_environments.size()))
        .write();
    auto alive = g_environments;
    for (auto* e : alive) {
        e->AddRef();
        e->fire_new_version();
        e->Release();
    }
}

void browser_exits(Environment* env, bool failed) {
    if (env) env->exits(failed);
}
void webview_closed(Environment* env) {
    if (env) env->webview_closed();
}

void read_options(IUnknown* unknown) {
    // The pointer is used as IOptions without QueryInterface, so the host has to pass an object
    // whose vtable starts with that interface.
    auto* options = static_cast<IOptions*>(unknown);
    LPWSTR s = nullptr;
    bool present = false;
    Line line("options");
    HRESULT hr = options->get_AdditionalBrowserArguments(&s);
    std::string v = take(hr, s, &present);
    if (present) line.str("AdditionalBrowserArguments", v);
    // Reset before each getter: take() has freed the last string, and a getter that fails without
    // writing would otherwise leave that pointer to be freed again.
    s = nullptr;
    hr = options->get_Language(&s);
    v = take(hr, s, &present);
    if (present) line.str("Language", v);
    s = nullptr;
    hr = options->get_TargetCompatibleBrowserVersion(&s);
    v = take(hr, s, &present);
    if (present) line.str("TargetCompatibleBrowserVersion", v);
    // Neither TRUE nor FALSE, so a getter that reports success but writes nothing shows up as 2 in
    // the log.
    BOOL b = 2;
    if (SUCCEEDED(options->get_AllowSingleSignOnUsingOSPrimaryAccount(&b)))
        line.num("AllowSingleSignOnUsingOSPrimaryAccount", b);
    line.write();

    // The later option sets, asked for by QueryInterface as the runtime does.
    const char* names[9] = {"",
                            "",
                            "ExclusiveUserDataFolderAccess",
                            "IsCustomCrashReportingEnabled",
                            "CustomSchemeRegistrations",
                            "EnableTrackingPrevention",
                            "AreBrowserExtensionsEnabled",
                            "ChannelSearchKind",
                            "ScrollBarStyle"};
    // Each version gets one log line, with its value if the host answers for it and "answered"
    // false if not. The names above are indexed by version, so their first two entries are unused.
    for (int i = 2; i <= 8; ++i) {
        void* p = nullptr;
        Line l("options.version");
        l.num("version", i);
        if (FAILED(unknown->QueryInterface(kOptions[i], &p)) || !p) {
            l.flag("answered", false).write();
            continue;
        }
        l.flag("answered", true);
        if (i == 4) {
            // Start values a host would not give by itself, so the log shows whether it really
            // wrote a count and a null array.
            UINT32 count = 99;
            IUnknown** regs = reinterpret_cast<IUnknown**>(1);
            static_cast<IOptions4*>(p)->GetCustomSchemeRegistrations(&count, &regs);
            l.num(names[i], count).flag("registrationsNull", regs == nullptr);
        } else if (i == 7) {
            int kind = -1, channels = -1;
            static_cast<IOptions7*>(p)->get_ChannelSearchKind(&kind);
            static_cast<IOptions7*>(p)->get_ReleaseChannels(&channels);
            l.num("ChannelSearchKind", kind).num("ReleaseChannels", channels);
        } else {
            BOOL value = -1;
            static_cast<IOptionsBool*>(p)->get(&value);
            l.num(names[i], value);
        }
        // Gives back the reference QueryInterface added. The values were read before this, while
        // the interface was held.
        static_cast<IUnknown*>(p)->Release();
        l.write();
    }
}

} // namespace

// Every filler and unsupported method ends here. The host gets E_NOTIMPL and the log names the
// interface and slot, which tells a test exactly which call went astray.
HRESULT unexpected(const char* iface, int slot) {
    Line("unexpected").str("interface", iface).num("slot", slot).write();
    return E_NOTIMPL;
}

} // namespace wv2double

using namespace wv2double;

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    GetAvailableCoreWebView2BrowserVersionString(PCWSTR browser_folder, LPWSTR* version) {
    Line("GetAvailableCoreWebView2BrowserVersionString")
        .wstr("browserFolder", browser_folder)
        .write();
    if (!version) return E_POINTER;
    *version = nullptr;
    if (env("ZV_WV2_MISSING") == "1") return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    return copy_out(available_version(), version);
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateCoreWebView2EnvironmentWithOptions(PCWSTR browser_folder, PCWSTR user_data_folder,
                                             IUnknown* options, IEnvCompleted* done) {
    APTTYPE type = APTTYPE_CURRENT;
    APTTYPEQUALIFIER qualifier = APTTYPEQUALIFIER_NONE;
    const HRESULT apartment = CoGetApartmentType(&type, &qualifier);
    Line("CreateCoreWebView2EnvironmentWithOptions")
        .wstr("browserFolder", browser_folder)
        .wstr("userDataFolder", user_data_folder)
        .num("apartment", SUCCEEDED(apartment) ? type : -1)
        .flag("options", options != nullptr)
        .write();
    if (!done) return E_INVALIDARG;
    if (FAILED(apartment)) return CO_E_NOTINITIALIZED;
    if (type != APTTYPE_STA && type != APTTYPE_MAINSTA) return RPC_E_CHANGED_MODE;
    if (options) read_options(options);

    const std::string fail = env("ZV_WV2_ENV_FAIL");
    HRESULT result =
        fail.empty() ? S_OK : static_cast<HRESULT>(std::strtoul(fail.c_str(), nullptr, 16));
    // The data folder is still held by a browser process that failed and has not exited.
    if (g_dying_browsers > 0) {
        Line("environment.folder-in-use").write();
        result = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    }
    done->AddRef();
    deliver("environment", [done, result](Outcome outcome) {
        const HRESULT hr = outcome.ok ? result : static_cast<HRESULT>(outcome.code);
        if (FAILED(hr)) {
            done->Invoke(hr, nullptr);
        } else {
            auto* environment = new Environment();
            done->Invoke(S_OK, environment);
            environment->Release();
        }
        done->Release();
    });
    return S_OK;
}
