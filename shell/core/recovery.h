// Bringing a web view back: by itself after its content or browser process died and while the
// service is unreachable, and with the operator's say when the page stops answering. One state
// machine for both backends: they map their engine's notifications onto the events below and
// carry out the actions it answers with (timers, the network watch, the question's dialog and
// engine calls are theirs); every decision is made here.
//
// Two halves, each with one state. What an event does in a state; events not listed for a
// state change nothing in that half. "Stop" is the line and stop_retrying of the wait or retry
// that is on; "brought back" is what ContentProcessGone does (BrowserProcessGone where the
// engine must make the web view anew).
//
// Machine::Outage, the page brought back without the operator:
//   ContentProcessGone  recreating             a line                     stays
//                       budget allows          stop, reload_home          none
//                       spent, recreate_*      a line                     stays
//                       spent, otherwise       crash page, timer          reload_wait
//   BrowserProcessGone  recreating             a line                     stays
//                       budget allows          stop, recreate_web_view    recreating
//                       spent                  timer                      recreate_wait
//   LoadStarted         retry_asked            -                          retrying
//                       any other              a new navigation: stop     none
//                                              (redirect, shell's or engine's error page: -)
//   LoadFailed,         the service down:      the next pause: timer and  waiting (a new
//    MainFrameAnswered   unreachable, not a     the shell's page (none     address starts
//                        page, 502-504          for 502-504)               the ladder anew)
//   LoadFailed          retrying, otherwise    stop                       none
//   LoadFinished        any, the load was fine stop                       none
//                       waiting, the shell's   retry_now                  retry_asked
//                        page, the network
//                        back during the try
//   NetworkBack         waiting, once a pause  retry_now                  retry_asked
//                       retry_asked, retrying, a line; noted for when     stays
//                        once a pause           the try fails
//   RetryTimerFired     waiting                retry_now                  retry_asked
//                       reload_wait            reload_home (timer again   none
//                                              while the budget is spent)
//                       recreate_*             recreate_web_view (same)   recreating
//   RetryNotStarted     retry_asked, retrying  stop                       none
//   WebViewRecreated    recreating             -                          none
//                       with an error          timer (3 s at least)       recreate_pause
//   WindowClosing       any                    stop; later events dropped
//
// Machine::Hang, a page that stopped answering, the operator deciding:
//   PageUnresponsive    none, no dialog up     hang timer (none while     waiting
//                                              recreating)
//                       a dialog up            noted for its end          stays
//   HangTimerFired      waiting                ask_operator               asking
//                       ending                 brought back               none
//   OperatorWaits       asking                 hang timer                 waiting
//   OperatorGoesHome    asking                 hang timer,                ending
//                                              end_hung_process
//   HungProcessNotEnded ending                 brought back at once       none
//   PageAnswering       waiting, asking        stop timer, close question none
//   DialogShown         waiting, asking        the same, noted            none
//   DialogClosed        none, the last, noted  hang timer                 waiting
//   Content-, Browser-  any                    stop timer, close question none
//    ProcessGone, WindowClosing
//   WebViewRecreated    any                    -                          none
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/addresses.h"
#include "core/failure_page.h"
#include "core/log.h"

namespace shell::core {

// Allows a bounded number of automatic reloads within a sliding time window, so a page that
// kills its renderer on every load cannot make the shell reload forever.
class CrashReloadBudget {
public:
    using Clock = std::chrono::steady_clock;

    explicit CrashReloadBudget(std::size_t max_reloads = 3,
                               Clock::duration window = std::chrono::seconds(60));

    // Called when the content process died at `now`. True: reload (and the reload is counted);
    // false: the budget is spent, the next reload waits until_allowed.
    bool allow_reload(Clock::time_point now);
    // How long from `now` until allow_reload would allow one again; zero when it would now.
    Clock::duration until_allowed(Clock::time_point now) const;

private:
    std::size_t max_reloads_;
    Clock::duration window_;
    std::deque<Clock::time_point> reloads_;
};

// Pauses between retries of an address whose load failed because the service could not be
// reached: 5, 10 and 30 seconds, then every 60 seconds until a load succeeds.
class OutageRetry {
public:
    // The pause before the next retry; each call counts one retry.
    std::chrono::seconds next_delay();
    // The network says it is back: true when the waiting retry may go at once. Once per pause
    // that runs its course: a flapping network reports again and again, and after one retry
    // brought forward the next pause runs out.
    bool bring_forward() { return !std::exchange(forwarded_, true); }
    // A pause ran its course: the network may bring the next retry forward again.
    void pause_over() { forwarded_ = false; }
    // A successful load or a navigation by the operator starts over.
    void reset() {
        attempts_ = 0;
        forwarded_ = false;
    }
    std::size_t attempts() const { return attempts_; }

private:
    std::size_t attempts_ = 0;
    bool forwarded_ = false;
};

namespace recovery {

// How a main-frame load failed, as far as recovery cares.
enum class LoadFailure : std::uint8_t {
    unreachable, // no name, no connection, no secure channel: the service may come back
    answered,    // an answer the engine would not show, or a refusal of its own
    cancelled,   // called off (a newer load, a stop); engines show no error page for it
    not_a_page,  // an answer the engine would have saved instead of showing; the backend refused it
};

// --- events: `what` and `detail` are the engine's own words for the log ---

// The page's content process is gone (crashed, killed, out of memory).
struct ContentProcessGone {
    std::string what;
};
// The engine's browser process is gone and took the whole web view with it.
struct BrowserProcessGone {
    std::string what;
};
// A process the engine brings back by itself (a frame's renderer, the GPU, a utility).
struct HelperProcessGone {
    std::string what;
};
// The page's content process stopped answering. It is not dead: a long report or print job may
// still finish, so nothing is reloaded; the operator is asked once it has lasted kHangPatience.
// Engines that repeat the report while the page hangs may send it again: that changes nothing.
struct PageUnresponsive {
    std::string what;
};
// The page answers again (the engine says so, or a probe of the backend's came back).
struct PageAnswering {};
// The pause of a start_hang_timer action is over.
struct HangTimerFired {};
// The operator's answer to ask_operator. Closing the dialog without choosing is waiting.
struct OperatorWaits {};
struct OperatorGoesHome {};
// The engine refused to end the web process of an end_hung_process action.
struct HungProcessNotEnded {
    std::string detail;
};
// A main-frame load began. `id` where the engine numbers navigations (a redirect keeps its id).
struct LoadStarted {
    std::string url;
    std::optional<std::uint64_t> id;
};
// A main-frame load failed. `url` is the failing address; with a known `id` the address of that
// navigation's start is used instead, and a report for a navigation superseded since is dropped.
struct LoadFailed {
    std::string url;
    std::optional<std::uint64_t> id;
    LoadFailure failure = LoadFailure::answered;
    std::string detail;
};
// The current main-frame load ended; engines that report failures separately also send this
// after a failure, which changes nothing.
struct LoadFinished {
    std::optional<std::uint64_t> id;
};
// The main frame's answer arrived, with its HTTP status (sent before the load ends).
struct MainFrameAnswered {
    std::string url;
    std::optional<std::uint64_t> id;
    int status = 0;
};
// The system says the network may be back.
struct NetworkBack {};
// The pause of a schedule_retry action is over.
struct RetryTimerFired {};
// The engine refused to start the load of a retry_now action.
struct RetryNotStarted {
    std::string detail;
};
// The web view asked for by recreate_web_view exists again, or could not be made.
struct WebViewRecreated {
    std::optional<std::string> error;
};
// The window is going away: nothing more is done for it.
struct WindowClosing {};
// The engine shows a dialog the page waits on (print, alert, the leave question...), and its
// end. The page cannot answer while the operator has the dialog, so the hang wait pauses.
struct DialogShown {};
struct DialogClosed {};

using Event =
    std::variant<ContentProcessGone, BrowserProcessGone, HelperProcessGone, PageUnresponsive,
                 PageAnswering, HangTimerFired, OperatorWaits, OperatorGoesHome,
                 HungProcessNotEnded, LoadStarted, LoadFailed, LoadFinished, NetworkBack,
                 RetryTimerFired, RetryNotStarted, WebViewRecreated, WindowClosing,
                 MainFrameAnswered, DialogShown, DialogClosed>;

// How long a failed re-creation of the web view waits before it is tried again.
inline constexpr std::chrono::seconds kRecreatePause{3};

// How long a page may hang before the operator is asked, and again after they chose to wait.
inline constexpr std::chrono::seconds kHangPatience{10};

// --- actions, carried out by the backend in the order given ---

struct Action {
    enum class Kind : std::uint8_t {
        log,               // write `text` as one line to the log, at `level`
        reload_home,       // load `text`, the home address
        recreate_web_view, // drop the web view and make it again as before; it opens home itself
        schedule_retry,    // (re)start the retry timer for `pause`; watch the network meanwhile
        retry_now,         // stop the retry timer and load `text`
        stop_retrying,     // stop the retry timer and the network watch
        start_hang_timer,  // (re)start the hang timer for `pause`
        stop_hang_timer,   // stop the hang timer
        ask_operator,      // show texts.hung_page, owned by the window, without blocking
        close_question,    // close that dialog; no answer comes from it any more
        end_hung_process,  // end the hung page's web process; the engine's report of it brings home
        // Show failure_page_html(`page`, `pause`, home) in place of the engine's error page,
        // standing in for the address `text` (WebKitGTK: as that address's content). The next
        // load start is taken for this page's, whatever its address.
        show_failure_page,
    };
    Kind kind = Kind::log;
    std::string text;
    std::chrono::seconds pause{0};
    LogLevel level = LogLevel::info;
    FailurePage page = FailurePage::no_connection;

    bool operator==(const Action&) const = default;
};
using Actions = std::vector<Action>;

// The kind's name as written above, for a line about an action and for the tests.
std::string_view to_string(Action::Kind kind);

// What differs between the engines in the events they send.
struct EngineTraits {
    // WebKitGTK shows its error page as a load of its own (a second start for the failed
    // address); WebView2 shows it within the failed navigation.
    bool error_page_is_own_load = false;
    // A hung page whose process could not be ended is left by making the web view anew, not by
    // a navigation the hung renderer may never take (WebView2); without, home is loaded.
    bool hung_page_recreates = false;
};

class Machine {
public:
    using Clock = std::chrono::steady_clock;

    Machine(WindowAddresses addresses, EngineTraits traits);

    // Time is passed in so that a test decides it; only the crash budget reads it.
    Actions handle(const Event& event, Clock::time_point now);

    // The address being retried; empty when no outage is being waited out.
    const std::string& retrying() const { return retry_url_; }

private:
    // One handler per event kind.
    Actions on(const ContentProcessGone& e, Clock::time_point now);
    Actions on(const BrowserProcessGone& e, Clock::time_point now);
    Actions on(const HelperProcessGone& e, Clock::time_point now);
    Actions on(const PageUnresponsive& e, Clock::time_point now);
    Actions on(const PageAnswering& e, Clock::time_point now);
    Actions on(const HangTimerFired& e, Clock::time_point now);
    Actions on(const OperatorWaits& e, Clock::time_point now);
    Actions on(const OperatorGoesHome& e, Clock::time_point now);
    Actions on(const HungProcessNotEnded& e, Clock::time_point now);
    Actions on(const LoadStarted& e, Clock::time_point now);
    Actions on(const LoadFailed& e, Clock::time_point now);
    Actions on(const LoadFinished& e, Clock::time_point now);
    Actions on(const NetworkBack& e, Clock::time_point now);
    Actions on(const RetryTimerFired& e, Clock::time_point now);
    Actions on(const RetryNotStarted& e, Clock::time_point now);
    Actions on(const WebViewRecreated& e, Clock::time_point now);
    Actions on(const WindowClosing& e, Clock::time_point now);
    Actions on(const MainFrameAnswered& e, Clock::time_point now);
    Actions on(const DialogShown& e, Clock::time_point now);
    Actions on(const DialogClosed& e, Clock::time_point now);

    // The page is down and being brought back without the operator. The retry timer runs in
    // the four waits; retry_url_ is what the outage retries (home for the crash waits).
    enum class Outage : std::uint8_t {
        none,           // nothing is being brought back
        waiting,        // the service could not be reached: retry_url_ again when the timer fires
        retry_asked,    // retry_now given; the start of its load not seen yet
        retrying,       // the retry's load runs
        reload_wait,    // the crash budget is spent: home when the timer fires
        recreate_wait,  // the crash budget is spent: a new web view when the timer fires
        recreate_pause, // the last re-creation failed: a new web view when the timer fires
        recreating,     // recreate_web_view given; WebViewRecreated not come yet
    };
    // A page that stopped answering: the hang timer runs (waiting), the question is up
    // (asking), or the operator chose to leave it and its process is being ended (ending).
    enum class Hang : std::uint8_t { none, waiting, asking, ending };

    // What the current main-frame load is, as far as recovery knows.
    struct Load {
        std::string url;
        std::optional<std::uint64_t> id;
        bool ours = false;       // started by a retry_now action
        bool error_page = false; // the engine's error page for the load that failed before
        bool failed = false;     // its failure was handled (later reports of it are the same one)
    };

    bool superseded(const std::optional<std::uint64_t>& id) const;
    // The outage proper: an unreachable service waited out or retried.
    bool in_outage() const;
    // Waiting to make the web view anew, for the crash budget or after a failed creation.
    bool recreate_waits() const;
    // The log line and stop action when a wait or a retry is on; nothing otherwise.
    Actions stop_retries(const std::string& why, LogLevel level = LogLevel::info);
    Actions bring_back(const std::string& what, bool recreate, Clock::time_point now);
    Actions budget_spent(const std::string& what, bool recreate, Clock::time_point now);
    // A failed main-frame load on the service host: the line, the pause, the shell's page.
    Actions outage(const std::string& url, const std::string& what,
                   std::optional<FailurePage> page);
    Action show_page(FailurePage page, std::chrono::seconds pause, std::string url);
    void forget_retries();
    // The process behind the page is gone or replaced: the timer stops and the question closes.
    Actions forget_hang();

    WindowAddresses addresses_;
    EngineTraits traits_;
    CrashReloadBudget budget_;
    OutageRetry ladder_;
    Load load_;
    Outage outage_ = Outage::none;
    std::string retry_url_;
    Hang hang_ = Hang::none;
    bool page_requested_ = false;           // a show_failure_page whose start has not been seen
    std::optional<std::string> error_page_; // the failed address whose error page comes next
    // The network came back while a retry was under way: should that one fail, the next try
    // comes once the shell's page is up, not after the pause.
    bool back_during_retry_ = false;
    bool closed_ = false;
    std::size_t dialogs_ = 0;        // engine dialogs up
    bool hung_under_dialog_ = false; // the page stopped answering while one was up
};

} // namespace recovery
} // namespace shell::core
