#include <gtest/gtest.h>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/addresses.h"
#include "core/recovery.h"

namespace {

using shell::core::CrashReloadBudget;
using shell::core::OutageRetry;
using namespace std::chrono_literals;

// The budget counts granted reloads by age. Those at 0, 1 and 2 s fill it, so 3 s is refused; at
// 59 s their ages are 59, 58 and 57 s, and all three still count.
TEST(CrashReloadBudget, AllowsThreeReloadsPerMinuteThenRefuses) {
    CrashReloadBudget budget;
    // The time is passed in rather than read from a clock, so the test never sleeps. Starting 1000
    // s after the epoch keeps the minute before t0 (940 s to 1000 s) on the positive side.
    const auto t0 = CrashReloadBudget::Clock::time_point{} + 1000s;
    EXPECT_TRUE(budget.allow_reload(t0));
    EXPECT_TRUE(budget.allow_reload(t0 + 1s));
    EXPECT_TRUE(budget.allow_reload(t0 + 2s));
    EXPECT_FALSE(budget.allow_reload(t0 + 3s));
    EXPECT_FALSE(budget.allow_reload(t0 + 59s)); // the first reload is still inside the minute
}

// Granted reloads leave the window one at a time, not all together when a minute is up: after the
// grant at 60 s the ages at 65 s are 55, 45 and 5 s, which is full again.
TEST(CrashReloadBudget, WindowSlides) {
    CrashReloadBudget budget;
    const auto t0 = CrashReloadBudget::Clock::time_point{} + 1000s;
    // ASSERT ends the test at once if one of these three is refused. The expectations below mean
    // something only when exactly three reloads have been counted.
    ASSERT_TRUE(budget.allow_reload(t0));
    ASSERT_TRUE(budget.allow_reload(t0 + 10s));
    ASSERT_TRUE(budget.allow_reload(t0 + 20s));
    // This fixes the edge of the window: an age of exactly 60 s no longer counts, while 59 s in
    // the test above still does.
    EXPECT_TRUE(budget.allow_reload(t0 + 60s));  // the reload at t0 has left the window
    EXPECT_FALSE(budget.allow_reload(t0 + 65s)); // t0+10, t0+20, t0+60 still inside
    // A refused crash is not counted, so a terminal that crashes now and then keeps recovering.
    EXPECT_TRUE(budget.allow_reload(t0 + 10min));
}

// Each next_delay() call both returns a pause and moves on to the next one, so the calls here
// stand for failures in a row within one outage.
TEST(OutageRetry, PausesGrowThenStayAtOneMinuteAndResetStartsOver) {
    OutageRetry retry;
    std::vector<std::chrono::seconds> pauses;
    // Four calls would show each different pause once. The two extra ones show that the last pause
    // is repeated and the sequence neither ends nor wraps round to 5 s.
    for (int i = 0; i < 6; ++i)
        pauses.push_back(retry.next_delay());
    EXPECT_EQ(pauses, (std::vector<std::chrono::seconds>{5s, 10s, 30s, 60s, 60s, 60s}));
    // The counter goes on after the pause has stopped growing: four different pauses, but six
    // attempts.
    EXPECT_EQ(retry.attempts(), 6u);
    retry.reset();
    // Read before the next next_delay(), which would count an attempt of its own and hide whether
    // reset() cleared the counter.
    EXPECT_EQ(retry.attempts(), 0u);
    EXPECT_EQ(retry.next_delay(), 5s);
}

// A flapping network may shorten one pause, not every pause after it; a new outage may again.
TEST(OutageRetry, TheNetworkBringsOneRetryForwardPerPauseThatRunsOut) {
    OutageRetry retry;
    EXPECT_TRUE(retry.bring_forward());
    retry.next_delay(); // the retry brought forward failed: a pause of its own
    EXPECT_FALSE(retry.bring_forward());
    retry.pause_over();
    EXPECT_TRUE(retry.bring_forward());
    EXPECT_FALSE(retry.bring_forward());
    retry.reset();
    EXPECT_TRUE(retry.bring_forward());
}

} // namespace

// --- the recovery machine: event sequences and the actions they answer with ---

namespace shell::core::recovery {
// Readable failures: one line per action.
void PrintTo(const Action& a, std::ostream* os) {
    *os << to_string(a.kind);
    if (!a.text.empty()) *os << " \"" << a.text << "\"";
    if (a.pause.count()) *os << " " << a.pause.count() << " s";
    if (a.kind == Action::Kind::log) *os << " at level " << static_cast<int>(a.level);
    if (a.kind == Action::Kind::show_failure_page) *os << " page " << static_cast<int>(a.page);
}
} // namespace shell::core::recovery

namespace {

namespace rc = shell::core::recovery;
using Kind = rc::Action::Kind;
using rc::LoadFailure;

// The home of every case that does not name its own. Its host is also the service whose outages
// are retried, so failures on other hosts must cause no action.
constexpr const char* kHome = "https://pos.example.test/zorvendarestaurantapp";
// Another page of the same service. It shows that a page other than home is retried under its own
// address and not replaced by home.
constexpr const char* kMesas = "https://pos.example.test/mesas";

using shell::core::LogLevel;
rc::Action say(std::string line, LogLevel level) {
    return {.kind = Kind::log, .text = std::move(line), .pause = {}, .level = level};
}
// What goes as planned, what went wrong and is being mended, what is left broken.
rc::Action info(std::string line) { return say(std::move(line), LogLevel::info); }
rc::Action warn(std::string line) { return say(std::move(line), LogLevel::warning); }
rc::Action fail(std::string line) { return say(std::move(line), LogLevel::error); }
rc::Action reload(std::string url) {
    return {
        .kind = Kind::reload_home, .text = std::move(url), .pause = {}, .level = LogLevel::info};
}
rc::Action recreate() {
    return {.kind = Kind::recreate_web_view, .text = {}, .pause = {}, .level = LogLevel::info};
}
rc::Action wait_for(std::chrono::seconds pause) {
    return {.kind = Kind::schedule_retry, .text = {}, .pause = pause, .level = LogLevel::info};
}
rc::Action retry(std::string url) {
    return {.kind = Kind::retry_now, .text = std::move(url), .pause = {}, .level = LogLevel::info};
}
rc::Action stop() {
    return {.kind = Kind::stop_retrying, .text = {}, .pause = {}, .level = LogLevel::info};
}
rc::Action act(Kind kind, std::chrono::seconds pause = {}) {
    return {.kind = kind, .text = {}, .pause = pause, .level = LogLevel::info};
}
rc::Action hang_timer() { return act(Kind::start_hang_timer, 10s); }
rc::Action stop_hang() { return act(Kind::stop_hang_timer); }
rc::Action ask() { return act(Kind::ask_operator); }
rc::Action close_question() { return act(Kind::close_question); }
rc::Action end_process() { return act(Kind::end_hung_process); }

// The WebView2 cases number their navigations and the WebKit cases leave the id empty. A second
// start with the same id is a redirect of the same navigation, while a new id is a new navigation.
rc::Event started(std::string url, std::optional<std::uint64_t> id = {}) {
    return rc::LoadStarted{.url = std::move(url), .id = id};
}
// With an id the address comes from the start that carried it, so the WebView2 cases mostly pass
// an empty url. In the redirect case the url passed is the old one, and the expected line still
// names the page redirected to. Without an id the url itself says what failed.
rc::Event failed(std::string url, LoadFailure failure, std::string detail,
                 std::optional<std::uint64_t> id = {}) {
    return rc::LoadFailed{
        .url = std::move(url), .id = id, .failure = failure, .detail = std::move(detail)};
}
// Names no address, so it belongs to the navigation with that id or, without one, to the load
// under way. It does not prove success by itself: in the WebKit cases a failed load is followed by
// a finish that must change nothing.
rc::Event finished(std::optional<std::uint64_t> id = {}) { return rc::LoadFinished{.id = id}; }

std::string unreachable_line(const std::string& url, const std::string& detail, int pause) {
    return "outage: " + url + " could not be reached (" + detail + "); retrying in " +
           std::to_string(pause) + " s";
}
rc::Action show(shell::core::FailurePage page, std::chrono::seconds pause, std::string url) {
    return {.kind = Kind::show_failure_page,
            .text = std::move(url),
            .pause = pause,
            .level = LogLevel::info,
            .page = page};
}
// An outage begins or goes on: the line, the pause and the shell's page with its countdown.
rc::Actions unreachable(const std::string& url, const std::string& detail, int pause,
                        std::string shown = {}) {
    return {warn(unreachable_line(url, detail, pause)), wait_for(std::chrono::seconds(pause)),
            show(shell::core::FailurePage::no_connection, std::chrono::seconds(pause),
                 shown.empty() ? url : std::move(shown))};
}
std::string stop_line(const std::string& why, const std::string& url) {
    return "outage: " + why + "; retries of " + url + " stop";
}

std::string unresponsive_line(const std::string& what) {
    return "recovery: " + what + "; the operator is asked if it lasts 10 s";
}
constexpr const char* kAskLine =
    "recovery: the page has not answered for 10 s; asking the operator";
constexpr const char* kWaitLine =
    "recovery: the operator waits; asked again in 10 s if the page still does not answer";
constexpr const char* kAnswersLine = "recovery: the page answers again";
const std::string kBackWaitsLine =
    std::string("outage: the network is back; the try of ") + kHome + " under way is waited for";
const std::string kBackDuringRetryLine =
    std::string("outage: the network came back during the last try; retrying ") + kHome + " now";
constexpr const char* kDialogLine =
    "recovery: the engine shows a dialog; the hang wait pauses until it is answered";
constexpr const char* kDialogAnsweredLine =
    "recovery: the dialog is answered; the hang wait resumes";
constexpr const char* kStillLine =
    "recovery: the page still does not answer; the operator is asked if it lasts 10 s";
constexpr const char* kLeaveLine = "recovery: the operator leaves the page; ending its web process";

// One event and everything the machine must answer to it. An empty list is a real expectation,
// namely that the event is ignored, and many rows exist to show just that for stale timers and
// late reports.
struct Step {
    rc::Event event;
    // Compared as a whole, so a missing, extra or misplaced action fails the step. The order is
    // part of the contract: a timer or question is cleared first, the log line follows, and the
    // reload comes last.
    rc::Actions expected;
    // Steps that leave this out happen at the same instant, so three recoveries among them use up
    // the budget and a fourth is refused.
    std::chrono::seconds at{0}; // since the case began; only the crash budget reads it
};

// Decides one option of the machine, whether an error page is reported as a load of its own. The
// other differences, such as ids and wording, are in the steps themselves.
enum class Engine { webkit, webview2 };

// A complete scenario for one fresh machine. Nothing carries over from one case to the next, so
// each has to build up its own outage or hang from the start.
struct MachineCase {
    // Becomes part of the test's name, so it has to be unique and made of letters and digits, as
    // googletest requires.
    std::string name;
    Engine engine;
    std::vector<Step> steps;
    // A value that begins with a slash makes home a page of the application itself instead of an
    // external address.
    std::string home = kHome;
};

// WebKitGTK: the home fails, its error page is a load of its own, and the retry after the pause
// is ours. The shared start of several cases.
std::vector<Step>
webkit_home_unreachable(const std::string& detail = "g-io-error-quark 39: refused") {
    return {
        {started(kHome), {}},
        {failed(kHome, LoadFailure::unreachable, detail), unreachable(kHome, detail, 5)},
        {finished(), {}},
        {started(kHome), {}}, // the error page
        {finished(), {}},
    };
}

rc::Event answered(std::string url, int status, std::optional<std::uint64_t> id = {}) {
    return rc::MainFrameAnswered{.url = std::move(url), .id = id, .status = status};
}
std::string answered_line(const std::string& url, int status, int pause) {
    return "outage: " + url + " answered " + std::to_string(status) + "; retrying in " +
           std::to_string(pause) + " s";
}

std::vector<Step> network_storm(int reports) {
    return std::vector<Step>(static_cast<std::size_t>(reports), Step{rc::NetworkBack{}, {}});
}

// Lets a case join shared beginnings with its own steps. C++ does not accept a bare brace list as
// an operand, which is why the table writes std::vector<Step>{...} around each piece.
std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
    // The first list is a copy owned by this function, so the caller's list stays as it was, and
    // adding a list to itself works too.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A page that stops answering until the question is up, from `at` on.
std::vector<Step> hang_until_asked(const std::string& what = "web content process does not answer",
                                   std::chrono::seconds at = 0s) {
    // With at = 15 s the hang is reported at 15 s and the question comes up at 25 s. The caller
    // goes on from there with the question open and no timer running.
    return {
        {rc::PageUnresponsive{what}, {warn(unresponsive_line(what)), hang_timer()}, at},
        {rc::HangTimerFired{}, {warn(kAskLine), ask()}, at + 10s},
    };
}

// The crash budget is spent: the shell's page, and home again once the budget allows.
rc::Actions budget_spent(const std::string& what, std::chrono::seconds pause) {
    return {fail("recovery: " + what + "; too many recoveries in the last minute, home again in " +
                 std::to_string(pause.count()) + " s"),
            show(shell::core::FailurePage::crashes, pause, kHome), wait_for(pause)};
}
rc::Actions budget_back() {
    return {info(std::string("recovery: the crash budget allows again; reloading ") + kHome),
            stop(), reload(kHome)};
}

rc::Actions recreate_again() {
    return {info("recovery: the pause is over; re-creating the web view"), stop(), recreate()};
}

// Hangs, is asked about, the operator goes home and WebKitGTK reports the ended process; home
// is loaded again if the crash budget allows, or later (after `spent`) if not.
std::vector<Step> hang_and_go_home(std::chrono::seconds at,
                                   std::optional<std::chrono::seconds> spent = {}) {
    const std::string ended = "web content process was ended";
    rc::Actions after_end = {stop_hang()};
    if (spent)
        for (auto& a : budget_spent(ended, *spent))
            after_end.push_back(a);
    else
        after_end.insert(after_end.end(),
                         {warn("recovery: " + ended + "; reloading " + kHome), reload(kHome)});
    return hang_until_asked("web content process does not answer", at) +
           std::vector<Step>{
               {rc::OperatorGoesHome{}, {warn(kLeaveLine), hang_timer(), end_process()}, at + 12s},
               {rc::ContentProcessGone{ended}, after_end, at + 12s},
           };
}

std::vector<MachineCase> machine_cases() {
    const std::string wv_detail = "web error 12";
    return {
        {"WebView2UnreachableHomeRetriesWithGrowingPausesUntilItLoads",
         Engine::webview2,
         {
             {started(kHome, 1), {}},
             {failed("", LoadFailure::unreachable, wv_detail, 1), unreachable(kHome, wv_detail, 5)},
             {rc::RetryTimerFired{},
              {info(std::string("outage: the pause is over; retrying ") + kHome), retry(kHome)}},
             {started(kHome, 2), {}},
             {failed("", LoadFailure::unreachable, wv_detail, 2),
              unreachable(kHome, wv_detail, 10)},
             {rc::RetryTimerFired{},
              {info(std::string("outage: the pause is over; retrying ") + kHome), retry(kHome)}},
             {started(kHome, 3), {}},
             {finished(3), {info(stop_line("the page loaded", kHome)), stop()}},
             // A later failure starts over at the first pause.
             {started(kMesas, 4), {}},
             {failed("", LoadFailure::unreachable, wv_detail, 4),
              unreachable(kMesas, wv_detail, 5)},
         }},
        {"WebKitErrorPageIsNotANavigationAndTheRetryLoads", Engine::webkit,
         webkit_home_unreachable() +
             std::vector<Step>{
                 {rc::RetryTimerFired{},
                  {info(std::string("outage: the pause is over; retrying ") + kHome),
                   retry(kHome)}},
                 {started(kHome), {}},
                 {finished(), {info(stop_line("the page loaded", kHome)), stop()}},
                 {rc::RetryTimerFired{}, {}}, // stale: nothing waits any more
             }},
        // WebKitGTK reports a refused certificate with its own signal and again as load-failed.
        {"WebKitTlsSignalAndLoadFailedAreOneFailure",
         Engine::webkit,
         {
             {started(kHome), {}},
             {failed(kHome, LoadFailure::unreachable, "certificate not accepted, flags 0x2"),
              unreachable(kHome, "certificate not accepted, flags 0x2", 5)},
             {failed(kHome, LoadFailure::unreachable, "g-tls-error-quark 2: bad identity"), {}},
             {finished(), {}},
             {started(kHome), {}},
             {finished(), {}},
             {rc::RetryTimerFired{},
              {info(std::string("outage: the pause is over; retrying ") + kHome), retry(kHome)}},
             {started(kHome), {}},
             {failed(kHome, LoadFailure::unreachable, "certificate not accepted, flags 0x2"),
              unreachable(kHome, "certificate not accepted, flags 0x2", 10)},
             {failed(kHome, LoadFailure::unreachable, "g-tls-error-quark 2: bad identity"), {}},
         }},
        // A cancelled load gets no error page, so the start after it (the view still reporting
        // the failed address) is a new navigation, not the error page.
        {"WebKitCancelledLoadThenANewOneStopsRetries", Engine::webkit,
         webkit_home_unreachable() +
             std::vector<Step>{
                 {failed(kHome, LoadFailure::cancelled,
                         "WebKitNetworkError 302: Load request cancelled"),
                  {}},
                 {started(kHome), {info(stop_line("a new navigation started", kHome)), stop()}},
                 {finished(), {}},
                 {rc::RetryTimerFired{}, {}},
             }},
        // Inicio on the error page: the start still reports the failed address; the line names
        // only the address that was retried, with no query or fragment.
        {"WebKitInicioOnTheErrorPageStopsRetries",
         Engine::webkit,
         {
             {started("https://pos.example.test/cortada?mesa=4&token=s3cr3t#pago"), {}},
             {failed("https://pos.example.test/cortada?mesa=4&token=s3cr3t#pago",
                     LoadFailure::unreachable, "g-io-error-quark 44: closed"),
              unreachable("https://pos.example.test/cortada", "g-io-error-quark 44: closed", 5,
                          "https://pos.example.test/cortada?mesa=4&token=s3cr3t#pago")},
             {finished(), {}},
             {started("https://pos.example.test/cortada?mesa=4&token=s3cr3t#pago"), {}},
             {finished(), {}},
             {started("https://pos.example.test/cortada?mesa=4&token=s3cr3t#pago"),
              {info(stop_line("a new navigation started", "https://pos.example.test/cortada")),
               stop()}},
             {finished(), {}},
             {rc::RetryTimerFired{}, {}},
             {rc::NetworkBack{}, {}},
         }},
        {"ClosingTheWindowWhileARetryWaitsEndsEverything", Engine::webkit,
         webkit_home_unreachable() +
             std::vector<Step>{
                 {rc::WindowClosing{}, {info(stop_line("the window is closing", kHome)), stop()}},
                 {rc::RetryTimerFired{}, {}},
                 {rc::NetworkBack{}, {}},
                 {rc::ContentProcessGone{"web content process crashed"}, {}},
                 {failed(kHome, LoadFailure::unreachable, "g-io-error-quark 39: refused"), {}},
                 {rc::WindowClosing{}, {}},
             }},
        {"NetworkBackRetriesAtOnceOnlyWhileARetryWaits", Engine::webkit,
         std::vector<Step>{
             {rc::NetworkBack{}, {}}, // nothing to retry
         } + webkit_home_unreachable() +
             std::vector<Step>{
                 {rc::NetworkBack{},
                  {info(std::string("outage: the network is back; retrying ") + kHome + " now"),
                   retry(kHome)}},
                 {rc::NetworkBack{}, {}},     // the retry is under way
                 {rc::RetryTimerFired{}, {}}, // the dropped pause
                 {started(kHome), {}},
                 {finished(), {info(stop_line("the page loaded", kHome)), stop()}},
             }},
        // The network comes back while a retry started before is still under way: nothing at
        // once, but when that retry fails the next pause is not waited for. Once the shell's
        // page is up, it is tried again, once; the later pauses run their course.
        {"NetworkBackDuringARetryRetriesAgainOnceItHasFailed", Engine::webkit,
         webkit_home_unreachable() +
             std::vector<Step>{
                 {rc::RetryTimerFired{},
                  {info(std::string("outage: the pause is over; retrying ") + kHome),
                   retry(kHome)}},
                 {rc::NetworkBack{}, {info(kBackWaitsLine)}}, // the retry is under way
                 {rc::NetworkBack{}, {}},
                 {started(kHome), {}},
                 {failed(kHome, LoadFailure::unreachable, "g-io-error-quark 24: timed out"),
                  unreachable(kHome, "g-io-error-quark 24: timed out", 10)},
                 {finished(), {}},
                 {started(kHome), {}}, // the shell's page
                 {finished(), {info(kBackDuringRetryLine), retry(kHome)}},
                 {rc::NetworkBack{}, {}},     // brought forward once already
                 {rc::RetryTimerFired{}, {}}, // the 10 s pause is dropped
                 {started(kHome), {}},
                 {finished(), {info(stop_line("the page loaded", kHome)), stop()}},
             }},
        {"WebView2NetworkBackDuringARetryRetriesAgainOnceItHasFailed",
         Engine::webview2,
         {
             {started(kHome, 1), {}},
             {failed("", LoadFailure::unreachable, wv_detail, 1), unreachable(kHome, wv_detail, 5)},
             {started("about:blank", 2), {}},
             {finished(2), {}},
             {rc::RetryTimerFired{},
              {info(std::string("outage: the pause is over; retrying ") + kHome), retry(kHome)}},
             {rc::NetworkBack{}, {info(kBackWaitsLine)}},
             {started(kHome, 3), {}},
             {failed("", LoadFailure::unreachable, wv_detail, 3),
              unreachable(kHome, wv_detail, 10)},
             {started("about:blank", 4), {}},
             {finished(4), {info(kBackDuringRetryLine), retry(kHome)}},
             {started(kHome, 5), {}},
             {finished(5), {info(stop_line("the page loaded", kHome)), stop()}},
         }},
        // A retry that fails without the network having come back waits its pause as before.
        {"WithoutNetworkBackAFailedRetryWaitsItsPause", Engine::webkit,
         webkit_home_unreachable() +
             std::vector<Step>{
                 {rc::RetryTimerFired{},
                  {info(std::string("outage: the pause is over; retrying ") + kHome),
                   retry(kHome)}},
                 {started(kHome), {}},
                 {failed(kHome, LoadFailure::unreachable, "g-io-error-quark 39: refused"),
                  unreachable(kHome, "g-io-error-quark 39: refused", 10)},
                 {finished(), {}},
                 {started(kHome), {}},
                 {finished(), {}},
             }},
        {"OperatorNavigationEndsRetriesAndItsOwnFailureIsNotRetried",
         Engine::webview2,
         {
             {started(kHome, 1), {}},
             {failed("", LoadFailure::unreachable, wv_detail, 1), unreachable(kHome, wv_detail, 5)},
             {started("about:blank", 2), {}}, // the shell's page
             {started("https://pos.example.test/caja", 3),
              {info(stop_line("a new navigation started", kHome)), stop()}},
             {failed("", LoadFailure::answered, "web error 8", 3), {}},
             {rc::RetryTimerFired{}, {}},
         }},
        {"OnlyAnUnreachableServiceIsRetried",
         Engine::webview2,
         {
             {started("https://elsewhere.example/x", 1), {}},
             {failed("", LoadFailure::unreachable, wv_detail, 1), {}},
             {started("http://pos.example.test.evil.example/x", 2), {}},
             {failed("", LoadFailure::unreachable, wv_detail, 2), {}},
             {started(kMesas, 3), {}},
             {failed("", LoadFailure::answered, "web error 8", 3), {}},
             {started(kMesas, 4), {}},
             {failed("", LoadFailure::cancelled, "web error 14", 4), {}},
         }},
        {"ALocalHomeHasNoServiceToRetry",
         Engine::webkit,
         {
             {started("zvapp://localhost/index.html"), {}},
             {failed("zvapp://localhost/index.html", LoadFailure::unreachable, "refused"), {}},
             {failed("https://pos.example.test/x", LoadFailure::unreachable, "refused"), {}},
         },
         "/index.html"},
        {"ARetryThatFailsOtherwiseOrIsCalledOffStops",
         Engine::webview2,
         {
             {started(kHome, 1), {}},
             {failed("", LoadFailure::unreachable, wv_detail, 1), unreachable(kHome, wv_detail, 5)},
             {rc::RetryTimerFired{},
              {info(std::string("outage: the pause is over; retrying ") + kHome), retry(kHome)}},
             {started(kHome, 2), {}},
             {failed("", LoadFailure::answered, "web error 8", 2),
              {warn(stop_line("the retry failed (web error 8), which is not an outage", kHome)),
               stop()}},
             {started(kMesas, 3), {}},
             {failed("", LoadFailure::unreachable, wv_detail, 3),
              unreachable(kMesas, wv_detail, 5)},
             {rc::RetryTimerFired{},
              {info(std::string("outage: the pause is over; retrying ") + kMesas), retry(kMesas)}},
             {started(kMesas, 4), {}},
             {failed("", LoadFailure::cancelled, "web error 14", 4),
              {info(stop_line("the retry was called off", kMesas)), stop()}},
         }},
        {"ARetryTheEngineRefusesToStartStops",
         Engine::webview2,
         {
             {started(kHome, 1), {}},
             {failed("", LoadFailure::unreachable, wv_detail, 1), unreachable(kHome, wv_detail, 5)},
             {rc::RetryTimerFired{},
              {info(std::string("outage: the pause is over; retrying ") + kHome), retry(kHome)}},
             {rc::RetryNotStarted{"0x8007139f"},
              {warn(stop_line("the retry could not start (0x8007139f)", kHome)), stop()}},
             {rc::RetryNotStarted{"0x8007139f"}, {}},
         }},
        // A redirect keeps the navigation's id: still our retry, and its failure is the redirect
        // target's.
        {"WebView2RedirectOfTheRetryIsStillOurs",
         Engine::webview2,
         {
             {started(kHome, 1), {}},
             {failed("", LoadFailure::unreachable, wv_detail, 1), unreachable(kHome, wv_detail, 5)},
             {rc::RetryTimerFired{},
              {info(std::string("outage: the pause is over; retrying ") + kHome), retry(kHome)}},
             {started(kHome, 2), {}},
             {started("https://pos.example.test/login", 2), {}},
             {failed(kHome, LoadFailure::unreachable, wv_detail, 2),
              unreachable("https://pos.example.test/login", wv_detail, 5)},
             {rc::RetryTimerFired{},
              {info("outage: the pause is over; retrying https://pos.example.test/login"),
               retry("https://pos.example.test/login")}},
             {started("https://pos.example.test/login", 3), {}},
             {finished(3),
              {info(stop_line("the page loaded", "https://pos.example.test/login")), stop()}},
         }},
        // A navigation superseded by a newer one reports late; that report is not the new one's.
        {"WebView2LateReportOfASupersededNavigationIsDropped",
         Engine::webview2,
         {
             {started(kMesas, 1), {}},
             {started(kHome, 2), {}},
             {failed("", LoadFailure::unreachable, wv_detail, 1), {}},
             {finished(1), {}},
             {failed("", LoadFailure::unreachable, wv_detail, 2), unreachable(kHome, wv_detail, 5)},
         }},
        {"CrashBudgetAllowsThreeReloadsAMinute",
         Engine::webkit,
         {
             {rc::ContentProcessGone{"web content process crashed"},
              {warn(std::string("recovery: web content process crashed; reloading ") + kHome),
               reload(kHome)},
              0s},
             {rc::ContentProcessGone{"web content process crashed"},
              {warn(std::string("recovery: web content process crashed; reloading ") + kHome),
               reload(kHome)},
              10s},
             {rc::ContentProcessGone{"web content process crashed"},
              {warn(std::string("recovery: web content process crashed; reloading ") + kHome),
               reload(kHome)},
              20s},
             // Spent: the shell's page (WebKitGTK shows it as a load of its own, in a new web
             // process) and home again when the first reload has left the minute.
             {rc::ContentProcessGone{"web content process crashed"},
              budget_spent("web content process crashed", 30s), 30s},
             {started(kHome), {}, 30s},
             {finished(), {}, 31s},
             {rc::NetworkBack{}, {}, 40s}, // not an outage: nothing to bring forward
             {rc::RetryTimerFired{}, budget_back(), 60s},
             {started(kHome), {}, 60s},
             {finished(), {}, 61s},
             // A page that dies on every load: the retry counted, so no tight loop.
             {rc::ContentProcessGone{"web content process crashed"},
              budget_spent("web content process crashed", 9s), 61s},
             // The page dies again while it waits: the wait goes on, to the same end.
             {rc::ContentProcessGone{"web content process crashed"},
              budget_spent("web content process crashed", 4s), 66s},
             {started(kHome), {}, 66s},
             {rc::RetryTimerFired{}, budget_back(), 70s},
         }},
        // WebView2 refuses a new web view while the old browser process still holds the data
        // folder: the creation is tried again after a pause, each try through the crash
        // budget, and the machine lives on for what comes after.
        {"AFailedReCreationIsTriedAgainAfterAPauseWithinTheBudget",
         Engine::webview2,
         {
             {rc::BrowserProcessGone{"browser process exited (kind 0)"},
              {warn("recovery: browser process exited (kind 0); re-creating the web view"),
               recreate()}},
             {rc::WebViewRecreated{"in use (HRESULT 0x8007139F)"},
              {warn("recovery: the web view could not be re-created (in use (HRESULT "
                    "0x8007139F)); trying again in 3 s"),
               wait_for(3s)},
              1s},
             {rc::RetryTimerFired{}, recreate_again(), 4s},
             {rc::WebViewRecreated{"in use (HRESULT 0x8007139F)"},
              {warn("recovery: the web view could not be re-created (in use (HRESULT "
                    "0x8007139F)); trying again in 3 s"),
               wait_for(3s)},
              5s},
             {rc::NetworkBack{}, {}, 6s}, // not an outage: nothing to bring forward
             {rc::RetryTimerFired{}, recreate_again(), 8s},
             // The third try of the minute failed too: the next waits for the budget.
             {rc::WebViewRecreated{"in use (HRESULT 0x8007139F)"},
              {warn("recovery: the web view could not be re-created (in use (HRESULT "
                    "0x8007139F)); trying again in 51 s"),
               wait_for(51s)},
              9s},
             {rc::RetryTimerFired{}, recreate_again(), 60s},
             {rc::WebViewRecreated{}, {}, 61s},
             {rc::ContentProcessGone{"render process exited (kind 1)"},
              budget_spent("render process exited (kind 1)", 2s), 62s},
         }},
        // "Reintentar ahora" on the shell's page is the operator's navigation: the wait ends.
        {"RetryNowOnTheCrashPageEndsTheWait",
         Engine::webkit,
         {
             {rc::ContentProcessGone{"web content process crashed"},
              {warn(std::string("recovery: web content process crashed; reloading ") + kHome),
               reload(kHome)}},
             {rc::ContentProcessGone{"web content process crashed"},
              {warn(std::string("recovery: web content process crashed; reloading ") + kHome),
               reload(kHome)}},
             {rc::ContentProcessGone{"web content process crashed"},
              {warn(std::string("recovery: web content process crashed; reloading ") + kHome),
               reload(kHome)}},
             {rc::ContentProcessGone{"web content process crashed"},
              budget_spent("web content process crashed", 60s)},
             {started(kHome), {}},
             {finished(), {}},
             {started(kHome),
              {info(std::string("recovery: a new navigation started; the wait to reload ") + kHome +
                    " ends"),
               stop()},
              5s},
             {finished(), {}, 6s},
             {rc::RetryTimerFired{}, {}, 60s},
         }},
        {"BrowserRecreationSharesTheBudgetWithTheRenderer",
         Engine::webview2,
         {
             {rc::BrowserProcessGone{"browser process exited (kind 0)"},
              {warn("recovery: browser process exited (kind 0); re-creating the web view"),
               recreate()},
              0s},
             {rc::BrowserProcessGone{"browser process exited (kind 0)"},
              {warn("recovery: browser process exited (kind 0); the web view is being re-created "
                    "already")},
              1s},
             {rc::ContentProcessGone{"render process exited (kind 1)"},
              {warn("recovery: render process exited (kind 1); the web view is being re-created "
                    "already")},
              1s},
             {rc::WebViewRecreated{}, {}, 2s},
             {rc::ContentProcessGone{"render process exited (kind 1)"},
              {warn(std::string("recovery: render process exited (kind 1); reloading ") + kHome),
               reload(kHome)},
              3s},
             {rc::BrowserProcessGone{"browser process exited (kind 0)"},
              {warn("recovery: browser process exited (kind 0); re-creating the web view"),
               recreate()},
              4s},
             {rc::WebViewRecreated{"failed to create the web view: 0x80004005"},
              {warn("recovery: the web view could not be re-created (failed to create the web "
                    "view: 0x80004005); trying again in 55 s"),
               wait_for(55s)},
              5s},
             // No web view to show a page in: it is made again when the budget allows.
             {rc::BrowserProcessGone{"browser process exited (kind 0)"},
              {fail("recovery: browser process exited (kind 0); too many recoveries in the last "
                    "minute, re-creating the web view in 54 s"),
               wait_for(54s)},
              6s},
             {rc::ContentProcessGone{"render process exited (kind 1)"},
              {warn("recovery: render process exited (kind 1); the web view is re-created in 53 s "
                    "already")},
              7s},
             {rc::NetworkBack{}, {}, 8s},
             {rc::RetryTimerFired{},
              {info("recovery: the crash budget allows again; re-creating the web view"), stop(),
               recreate()},
              60s},
             {rc::BrowserProcessGone{"browser process exited (kind 0)"},
              {warn("recovery: browser process exited (kind 0); the web view is being re-created "
                    "already")},
              61s},
             {rc::WebViewRecreated{}, {}, 62s},
         }},
        // Hung is not dead: nothing is reloaded and the budget is untouched.
        {"UnresponsivePageAndHelperProcessesAreOnlyLogged",
         Engine::webview2,
         {
             {rc::PageUnresponsive{"render process unresponsive (kind 2)"},
              {warn(unresponsive_line("render process unresponsive (kind 2)")), hang_timer()}},
             {rc::PageUnresponsive{"render process unresponsive (kind 2)"}, {}},
             {rc::HelperProcessGone{"frame render process exited (kind 3)"},
              {warn("recovery: frame render process exited (kind 3); left to the engine")}},
             {rc::ContentProcessGone{"render process exited (kind 1)"},
              {stop_hang(),
               warn(std::string("recovery: render process exited (kind 1); reloading ") + kHome),
               reload(kHome)}},
             {rc::ContentProcessGone{"render process exited (kind 1)"},
              {warn(std::string("recovery: render process exited (kind 1); reloading ") + kHome),
               reload(kHome)}},
             {rc::ContentProcessGone{"render process exited (kind 1)"},
              {warn(std::string("recovery: render process exited (kind 1); reloading ") + kHome),
               reload(kHome)}},
         }},
        // WebView2 repeats its report while the page hangs; the question still comes 10 s after
        // the first, and after "Esperar" 10 s later again.
        {"HungPageIsAskedAboutAfterTenSecondsAndAgainAfterWaiting",
         Engine::webview2,
         {
             {rc::PageUnresponsive{"render process unresponsive (kind 2)"},
              {warn(unresponsive_line("render process unresponsive (kind 2)")), hang_timer()},
              0s},
             {rc::PageUnresponsive{"render process unresponsive (kind 2)"}, {}, 5s},
             {rc::HangTimerFired{}, {warn(kAskLine), ask()}, 10s},
             {rc::PageUnresponsive{"render process unresponsive (kind 2)"}, {}, 12s},
             {rc::OperatorWaits{}, {info(kWaitLine), hang_timer()}, 13s},
             {rc::PageUnresponsive{"render process unresponsive (kind 2)"}, {}, 18s},
             {rc::HangTimerFired{}, {warn(kAskLine), ask()}, 23s},
             // The page answers while the question is up: it closes by itself.
             {rc::PageAnswering{}, {info(kAnswersLine), close_question()}, 25s},
             // An answer the closed dialog could still deliver, and a stale timer, do nothing.
             {rc::OperatorGoesHome{}, {}, 25s},
             {rc::OperatorWaits{}, {}, 25s},
             {rc::HangTimerFired{}, {}, 25s},
             {rc::PageAnswering{}, {}, 26s},
             // A new hang is a new wait.
             {rc::PageUnresponsive{"render process unresponsive (kind 2)"},
              {warn(unresponsive_line("render process unresponsive (kind 2)")), hang_timer()},
              30s},
         }},
        {"AHangShorterThanTheWaitAsksNothing",
         Engine::webkit,
         {
             {rc::PageUnresponsive{"web content process does not answer"},
              {warn(unresponsive_line("web content process does not answer")), hang_timer()}},
             {rc::PageAnswering{}, {info(kAnswersLine), stop_hang()}},
             {rc::HangTimerFired{}, {}},
             {rc::OperatorWaits{}, {}},
         }},
        // "Volver al inicio": the process is ended, and the engine's report of its end reloads
        // home through the crash budget.
        {"GoingHomeEndsTheHungProcessAndItsEndReloadsHome", Engine::webkit,
         hang_until_asked() +
             std::vector<Step>{
                 {rc::OperatorGoesHome{}, {warn(kLeaveLine), hang_timer(), end_process()}},
                 // The operator's choice stands even if the page answers now.
                 {rc::PageAnswering{}, {}},
                 {rc::ContentProcessGone{"web content process was ended"},
                  {stop_hang(),
                   warn(std::string("recovery: web content process was ended; reloading ") + kHome),
                   reload(kHome)}},
                 {rc::HangTimerFired{}, {}},
                 {rc::OperatorGoesHome{}, {}},
             }},
        // A page that hangs on every load is ended each time the operator asks, but reloaded
        // only as often as one that crashes: the budget is the same (reloads at 12, 27 and 30 s;
        // the one at 52 s is refused, the one at 82 s allowed again).
        {"AHangOnEveryLoadIsReloadedOnlyWithinTheCrashBudget", Engine::webkit,
         hang_and_go_home(0s) + hang_and_go_home(15s) +
             std::vector<Step>{
                 {rc::ContentProcessGone{"web content process crashed"},
                  {warn(std::string("recovery: web content process crashed; reloading ") + kHome),
                   reload(kHome)},
                  30s},
             } +
             hang_and_go_home(40s, 20s) +
             std::vector<Step>{{rc::RetryTimerFired{}, budget_back(), 72s}} +
             hang_and_go_home(73s, 2s)},
        // The engine never reports the end: the page is left after the wait, once. WebKitGTK
        // loads home; WebView2, whose hung renderer may not take a navigation, makes the web
        // view anew.
        {"GoingHomeWithoutAReportOfTheEndLoadsHomeAfterTheWait", Engine::webkit,
         hang_until_asked() +
             std::vector<Step>{
                 {rc::OperatorGoesHome{}, {warn(kLeaveLine), hang_timer(), end_process()}},
                 {rc::HangTimerFired{},
                  {warn(std::string("recovery: the hung web process was not reported gone within "
                                    "10 s; reloading ") +
                        kHome),
                   reload(kHome)}},
                 {rc::HangTimerFired{}, {}},
             }},
        {"GoingHomeWithoutAReportOfTheEndRecreatesTheWebViewAfterTheWait", Engine::webview2,
         hang_until_asked("render process unresponsive (kind 2)") +
             std::vector<Step>{
                 {rc::OperatorGoesHome{}, {warn(kLeaveLine), hang_timer(), end_process()}},
                 {rc::HangTimerFired{},
                  {warn("recovery: the hung web process was not reported gone within 10 s; "
                        "re-creating the web view"),
                   recreate()}},
                 {rc::HangTimerFired{}, {}},
                 // Its late end changes nothing: the new web view is on its way.
                 {rc::ContentProcessGone{"render process exited (kind 1)"},
                  {warn("recovery: render process exited (kind 1); the web view is being "
                        "re-created already")}},
             }},
        {"AProcessTheEngineCannotEndIsLeftForHomeAtOnce", Engine::webkit,
         hang_until_asked() +
             std::vector<Step>{
                 {rc::OperatorGoesHome{}, {warn(kLeaveLine), hang_timer(), end_process()}},
                 {rc::HungProcessNotEnded{"0x80004005"},
                  {stop_hang(),
                   warn(std::string("recovery: the hung web process could not be ended "
                                    "(0x80004005); reloading ") +
                        kHome),
                   reload(kHome)}},
                 {rc::HungProcessNotEnded{"0x80004005"}, {}},
                 {rc::HangTimerFired{}, {}},
             }},
        {"AProcessTheEngineCannotEndIsLeftByANewWebViewAtOnce", Engine::webview2,
         hang_until_asked("render process unresponsive (kind 2)") +
             std::vector<Step>{
                 {rc::OperatorGoesHome{}, {warn(kLeaveLine), hang_timer(), end_process()}},
                 {rc::HungProcessNotEnded{"0x80004005"},
                  {stop_hang(),
                   warn("recovery: the hung web process could not be ended (0x80004005); "
                        "re-creating the web view"),
                   recreate()}},
                 {rc::HungProcessNotEnded{"0x80004005"}, {}},
                 {rc::HangTimerFired{}, {}},
                 {rc::WebViewRecreated{}, {}},
                 {rc::OperatorGoesHome{}, {}},
             }},
        // A process that died or a web view made anew is no longer hung: no question stays up
        // and no timer runs for it.
        {"ADeadProcessEndsTheWaitAndTheQuestion", Engine::webview2,
         hang_until_asked("render process unresponsive (kind 2)") +
             std::vector<Step>{
                 {rc::BrowserProcessGone{"browser process exited (kind 0)"},
                  {close_question(),
                   warn("recovery: browser process exited (kind 0); re-creating the web view"),
                   recreate()}},
                 {rc::PageUnresponsive{"render process unresponsive (kind 2)"}, {}},
                 {rc::WebViewRecreated{}, {}},
                 {rc::PageUnresponsive{"render process unresponsive (kind 2)"},
                  {warn(unresponsive_line("render process unresponsive (kind 2)")), hang_timer()}},
                 {rc::ContentProcessGone{"render process exited (kind 1)"},
                  {stop_hang(),
                   warn(std::string("recovery: render process exited (kind 1); reloading ") +
                        kHome),
                   reload(kHome)}},
                 {rc::HangTimerFired{}, {}},
                 {rc::OperatorGoesHome{}, {}},
             }},
        {"ClosingTheWindowClosesTheQuestion", Engine::webkit,
         hang_until_asked() +
             std::vector<Step>{
                 {rc::WindowClosing{}, {close_question()}},
                 {rc::OperatorGoesHome{}, {}},
                 {rc::HangTimerFired{}, {}},
                 {rc::PageUnresponsive{"web content process does not answer"}, {}},
             }},
        // A flapping network: fifty reports bring the waiting retry forward once; the pause
        // after it runs its course before another report may shorten one.
        {"ANetworkStormBringsARetryForwardOncePerPause", Engine::webkit,
         webkit_home_unreachable() +
             std::vector<Step>{
                 {rc::NetworkBack{},
                  {info(std::string("outage: the network is back; retrying ") + kHome + " now"),
                   retry(kHome)}},
                 {started(kHome), {}},
                 {failed(kHome, LoadFailure::unreachable, "g-io-error-quark 39: refused"),
                  unreachable(kHome, "g-io-error-quark 39: refused", 10)},
                 {finished(), {}},
                 {started(kHome), {}},
             } +
             network_storm(50) +
             std::vector<Step>{
                 {rc::RetryTimerFired{},
                  {info(std::string("outage: the pause is over; retrying ") + kHome),
                   retry(kHome)}},
                 {started(kHome), {}},
                 {failed(kHome, LoadFailure::unreachable, "g-io-error-quark 39: refused"),
                  unreachable(kHome, "g-io-error-quark 39: refused", 30)},
                 {finished(), {}},
                 {started(kHome), {}},
                 {rc::NetworkBack{},
                  {info(std::string("outage: the network is back; retrying ") + kHome + " now"),
                   retry(kHome)}},
                 {rc::NetworkBack{}, {}},
             }},
        // The shell's page is shown by a navigation of its own on WebView2; it is not the
        // operator's and ends nothing.
        {"WebView2ShellPageIsNotANavigation",
         Engine::webview2,
         {
             {started(kHome, 1), {}},
             {failed("", LoadFailure::unreachable, wv_detail, 1), unreachable(kHome, wv_detail, 5)},
             {started("about:blank", 2), {}},
             {finished(2), {}},
             {rc::RetryTimerFired{},
              {info(std::string("outage: the pause is over; retrying ") + kHome), retry(kHome)}},
             {started(kHome, 3), {}},
             {finished(3), {info(stop_line("the page loaded", kHome)), stop()}},
         }},
        // The service's own answer that it is down: its body stays, the ladder runs, and the
        // page that answers again ends it. Other statuses and hosts are the page's business.
        {"ServiceAnswering502To504IsAnOutage",
         Engine::webkit,
         {
             {started(kHome), {}},
             {answered(kHome, 503), {warn(answered_line(kHome, 503, 5)), wait_for(5s)}},
             {finished(), {}},
             {rc::RetryTimerFired{},
              {info(std::string("outage: the pause is over; retrying ") + kHome), retry(kHome)}},
             {started(kHome), {}},
             {answered(kHome, 502), {warn(answered_line(kHome, 502, 10)), wait_for(10s)}},
             {finished(), {}},
             {rc::RetryTimerFired{},
              {info(std::string("outage: the pause is over; retrying ") + kHome), retry(kHome)}},
             {started(kHome), {}},
             {answered(kHome, 200), {}},
             {finished(), {info(stop_line("the page loaded", kHome)), stop()}},
             {started(kMesas), {}},
             {answered(kMesas, 504), {warn(answered_line(kMesas, 504, 5)), wait_for(5s)}},
             {started("https://pos.example.test/caja"),
              {info(stop_line("a new navigation started", kMesas)), stop()}},
             {answered("https://pos.example.test/caja", 500), {}},
             {finished(), {}},
             {started(kMesas), {}},
             {answered(kMesas, 404), {}},
             {started("https://elsewhere.example/x"), {}},
             {answered("https://elsewhere.example/x", 503), {}},
         }},
        {"WebView2ServiceAnswering503IsAnOutageOnlyForTheCurrentNavigation",
         Engine::webview2,
         {
             {started(kMesas, 1), {}},
             {started(kHome, 2), {}},
             {answered(kMesas, 503, 1), {}},
             {answered(kHome, 503, 2), {warn(answered_line(kHome, 503, 5)), wait_for(5s)}},
             {finished(2), {}},
             {rc::RetryTimerFired{},
              {info(std::string("outage: the pause is over; retrying ") + kHome), retry(kHome)}},
             {started(kHome, 3), {}},
             {answered(kHome, 200, 3), {}},
             {finished(3), {info(stop_line("the page loaded", kHome)), stop()}},
         }},
        // An answer the engine would have saved: never shown, a failed load on the service host
        // (the shell's page and the ladder); elsewhere only a line.
        {"AnAnswerThatIsNotAPageIsAFailedLoad",
         Engine::webkit,
         {
             {started(kHome), {}},
             {failed(kHome, LoadFailure::not_a_page, "application/octet-stream, attachment"),
              {warn("outage: " + std::string(kHome) +
                    " answered with no page to show (application/octet-stream, attachment); "
                    "retrying in 5 s"),
               wait_for(5s), show(shell::core::FailurePage::not_a_page, 5s, kHome)}},
             {finished(), {}},
             {started(kHome), {}}, // the shell's page
             {finished(), {}},
             {rc::RetryTimerFired{},
              {info(std::string("outage: the pause is over; retrying ") + kHome), retry(kHome)}},
             {started(kHome), {}},
             {finished(), {info(stop_line("the page loaded", kHome)), stop()}},
             {started("https://elsewhere.example/informe.pdf?id=7"), {}},
             {failed("https://elsewhere.example/informe.pdf?id=7", LoadFailure::not_a_page,
                     "application/pdf"),
              {warn("navigation: https://elsewhere.example/informe.pdf answered with no page to "
                    "show (application/pdf); it is not shown")}},
             {finished(), {}},
         }},
        // A dialog the page waits on (a print, an alert) is not a hang: the wait pauses while it
        // is up and starts again only for a page still silent once it is answered.
        {"ADialogPausesTheHangWait",
         Engine::webkit,
         {
             {rc::PageUnresponsive{"web content process does not answer"},
              {warn(unresponsive_line("web content process does not answer")), hang_timer()}},
             {rc::DialogShown{}, {info(kDialogLine), stop_hang()}},
             {rc::HangTimerFired{}, {}},
             {rc::PageUnresponsive{"web content process does not answer"}, {}},
             {rc::DialogClosed{}, {info(kDialogAnsweredLine), warn(kStillLine), hang_timer()}},
             {rc::PageAnswering{}, {info(kAnswersLine), stop_hang()}},
         }},
        {"APageThatAnswersAfterItsDialogIsNotWaitedOn",
         Engine::webview2,
         {
             {rc::DialogShown{}, {info(kDialogLine)}},
             {rc::PageUnresponsive{"render process unresponsive (kind 2)"}, {}},
             {rc::PageUnresponsive{"render process unresponsive (kind 2)"}, {}},
             {rc::PageAnswering{}, {}},
             {rc::DialogClosed{}, {info(kDialogAnsweredLine)}},
             {rc::HangTimerFired{}, {}},
         }},
        {"NestedDialogsResumeTheWaitOnlyWhenTheLastCloses",
         Engine::webkit,
         {
             {rc::DialogClosed{}, {}}, // none was shown
             {rc::DialogShown{}, {info(kDialogLine)}},
             {rc::DialogShown{}, {}},
             {rc::PageUnresponsive{"web content process does not answer"}, {}},
             {rc::DialogClosed{}, {}},
             {rc::DialogClosed{}, {info(kDialogAnsweredLine), warn(kStillLine), hang_timer()}},
             {rc::DialogClosed{}, {}},
         }},
        {"ADialogOverTheQuestionClosesIt", Engine::webkit,
         hang_until_asked() +
             std::vector<Step>{
                 {rc::DialogShown{}, {info(kDialogLine), close_question()}},
                 {rc::OperatorGoesHome{}, {}},
                 {rc::DialogClosed{}, {info(kDialogAnsweredLine), warn(kStillLine), hang_timer()}},
                 {rc::HangTimerFired{}, {warn(kAskLine), ask()}},
             }},
        // Bringing the page back ends the outage's retries; so does giving up on it.
        {"RecoveryWhileARetryWaitsEndsTheRetries", Engine::webkit,
         webkit_home_unreachable() +
             std::vector<Step>{
                 {rc::ContentProcessGone{"web content process crashed"},
                  {warn(std::string("recovery: web content process crashed; reloading ") + kHome),
                   info(stop_line("the web view is reloaded", kHome)), stop(), reload(kHome)}},
                 {rc::RetryTimerFired{}, {}},
                 {started(kHome), {}},
                 {failed(kHome, LoadFailure::unreachable, "refused"),
                  unreachable(kHome, "refused", 5)},
                 {rc::ContentProcessGone{"web content process crashed"},
                  {warn(std::string("recovery: web content process crashed; reloading ") + kHome),
                   info(stop_line("the web view is reloaded", kHome)), stop(), reload(kHome)}},
                 {rc::ContentProcessGone{"web content process crashed"},
                  {warn(std::string("recovery: web content process crashed; reloading ") + kHome),
                   reload(kHome)}},
                 {started(kHome), {}},
                 {failed(kHome, LoadFailure::unreachable, "refused"),
                  unreachable(kHome, "refused", 5)},
                 {rc::ContentProcessGone{"web content process crashed"},
                  {fail("recovery: web content process crashed; too many recoveries in the last "
                        "minute, home again in 60 s"),
                   info(stop_line("the web view is brought back later", kHome)), stop(),
                   show(shell::core::FailurePage::crashes, 60s, kHome), wait_for(60s)}},
                 // The timer is now the crash budget's.
                 {rc::NetworkBack{}, {}},
             }},
    };
}

// The names a failing case prints its actions with: one for each kind, none shared.
TEST(RecoveryAction, EveryKindHasItsOwnName) {
    std::set<std::string_view> names;
    for (int k = 0; k <= static_cast<int>(Kind::show_failure_page); ++k) {
        const std::string_view name = rc::to_string(static_cast<Kind>(k));
        EXPECT_FALSE(name.empty()) << "kind " << k;
        EXPECT_TRUE(names.insert(name).second) << "kind " << k << " shares the name " << name;
    }
    EXPECT_EQ(rc::to_string(Kind::ask_operator), "ask_operator");
}

// Without this googletest would print the case as raw bytes when it shows the parameter. The name
// is enough to find the row.
void PrintTo(const MachineCase& c, std::ostream* os) { *os << c.name; }

// Needs no members: the case comes in as the parameter, and the test makes its own machine from
// it.
class RecoveryMachine : public testing::TestWithParam<MachineCase> {};

TEST_P(RecoveryMachine, AnswersEachEventWithItsActions) {
    const MachineCase& c = GetParam();
    shell::WindowConfig window;
    window.url.kind =
        c.home.starts_with("/") ? shell::WindowUrl::Kind::app : shell::WindowUrl::Kind::external;
    window.url.text = c.home;
    rc::Machine machine(
        shell::core::window_addresses(window, shell::core::LocalOrigin::custom_scheme),
        {.error_page_is_own_load = c.engine == Engine::webkit,
         .hung_page_recreates = c.engine == Engine::webview2});
    const auto t0 = rc::Machine::Clock::time_point{} + 1000s;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        EXPECT_EQ(machine.handle(step.event, t0 + step.at), step.expected) << "step " << i;
    }
}

// Each row of machine_cases() becomes a test of its own, so a new case needs no change here. The
// lambda returns the case's name as the last part of the test name, in place of a bare index;
// inside it, info is googletest's parameter and hides the log builder of the same name.
INSTANTIATE_TEST_SUITE_P(Recovery, RecoveryMachine, testing::ValuesIn(machine_cases()),
                         [](const auto& info) { return info.param.name; });

} // namespace
