#include "core/recovery.h"

#include <algorithm>
#include <array>
#include <utility>

namespace shell::core {

CrashReloadBudget::CrashReloadBudget(std::size_t max_reloads, Clock::duration window)
    : max_reloads_(max_reloads), window_(window) {}

bool CrashReloadBudget::allow_reload(Clock::time_point now) {
    while (!reloads_.empty() && now - reloads_.front() >= window_)
        reloads_.pop_front();
    if (reloads_.size() >= max_reloads_) return false;
    reloads_.push_back(now);
    return true;
}

CrashReloadBudget::Clock::duration CrashReloadBudget::until_allowed(Clock::time_point now) const {
    // The reloads that still count at `now`; the oldest of them frees the next one.
    std::size_t counted = 0;
    for (const auto at : reloads_)
        if (now - at < window_) ++counted;
    if (counted < max_reloads_) return {};
    const auto oldest = reloads_[reloads_.size() - counted + (counted - max_reloads_)];
    return oldest + window_ - now;
}

std::chrono::seconds OutageRetry::next_delay() {
    static constexpr std::array<int, 4> kPauses = {5, 10, 30, 60};
    const std::size_t step = attempts_ < kPauses.size() ? attempts_ : kPauses.size() - 1;
    ++attempts_;
    return std::chrono::seconds(kPauses[step]);
}

namespace recovery {
namespace {

using Kind = Action::Kind;

Action act(Kind kind, std::string text = {}, std::chrono::seconds pause = {}) {
    return Action{.kind = kind, .text = std::move(text), .pause = pause, .level = LogLevel::info};
}

// Info for what goes as planned, warning for what went wrong and is being mended, error for
// what is left broken.
Action log(std::string line, LogLevel level = LogLevel::info) {
    Action action = act(Kind::log, std::move(line));
    action.level = level;
    return action;
}

Action warn(std::string line) { return log(std::move(line), LogLevel::warning); }
Action error(std::string line) { return log(std::move(line), LogLevel::error); }

// Whole seconds, rounded up so that the timer never fires before the budget allows.
std::chrono::seconds whole_seconds(CrashReloadBudget::Clock::duration d) {
    const auto s = std::chrono::ceil<std::chrono::seconds>(d);
    return s.count() > 0 ? s : std::chrono::seconds(1);
}

void append(Actions& to, Actions more) {
    for (auto& action : more)
        to.push_back(std::move(action));
}

} // namespace

std::string_view to_string(Action::Kind kind) {
    switch (kind) {
    case Kind::log:
        return "log";
    case Kind::reload_home:
        return "reload_home";
    case Kind::recreate_web_view:
        return "recreate_web_view";
    case Kind::schedule_retry:
        return "schedule_retry";
    case Kind::retry_now:
        return "retry_now";
    case Kind::stop_retrying:
        return "stop_retrying";
    case Kind::start_hang_timer:
        return "start_hang_timer";
    case Kind::stop_hang_timer:
        return "stop_hang_timer";
    case Kind::ask_operator:
        return "ask_operator";
    case Kind::close_question:
        return "close_question";
    case Kind::end_hung_process:
        return "end_hung_process";
    case Kind::show_failure_page:
        return "show_failure_page";
    }
    return {};
}

Machine::Machine(WindowAddresses addresses, EngineTraits traits)
    : addresses_(std::move(addresses)), traits_(traits) {}

Actions Machine::handle(const Event& event, Clock::time_point now) {
    // Nothing is done for a window that is going away: no reload, no retry, no line.
    if (closed_) return {};
    return std::visit([&](const auto& e) { return on(e, now); }, event);
}

bool Machine::superseded(const std::optional<std::uint64_t>& id) const {
    return id && load_.id && *id != *load_.id;
}

bool Machine::in_outage() const {
    return outage_ == Outage::waiting || outage_ == Outage::retry_asked ||
           outage_ == Outage::retrying;
}

bool Machine::recreate_waits() const {
    return outage_ == Outage::recreate_wait || outage_ == Outage::recreate_pause;
}

Actions Machine::stop_retries(const std::string& why, LogLevel level) {
    std::string line;
    switch (outage_) {
    case Outage::none:
    case Outage::recreating: // no timer runs for it
        return {};
    case Outage::waiting:
    case Outage::retry_asked:
    case Outage::retrying:
        line = "outage: " + why + "; retries of " + loggable_address(retry_url_) + " stop";
        break;
    case Outage::reload_wait:
        line =
            "recovery: " + why + "; the wait to reload " + loggable_address(retry_url_) + " ends";
        break;
    case Outage::recreate_wait:
    case Outage::recreate_pause:
        line = "recovery: " + why + "; the wait to re-create the web view ends";
        break;
    }
    Actions out = {log(std::move(line), level), act(Kind::stop_retrying)};
    forget_retries();
    return out;
}

void Machine::forget_retries() {
    outage_ = Outage::none;
    retry_url_.clear();
    ladder_.reset();
    back_during_retry_ = false;
}

Action Machine::show_page(FailurePage page, std::chrono::seconds pause, std::string url) {
    page_requested_ = true;
    Action action = act(Kind::show_failure_page, std::move(url), pause);
    action.page = page;
    return action;
}

// --- dead processes ---

// The content and the browser process share one budget: a browser that dies on every page is
// the same loop as a renderer that does.
Actions Machine::bring_back(const std::string& what, bool recreate, Clock::time_point now) {
    if (outage_ == Outage::recreating)
        return {warn("recovery: " + what + "; the web view is being re-created already")};
    if (!budget_.allow_reload(now)) return budget_spent(what, recreate, now);
    Actions out;
    if (recreate) {
        out.push_back(warn("recovery: " + what + "; re-creating the web view"));
        append(out, stop_retries("the web view is re-created"));
        out.push_back(act(Kind::recreate_web_view));
        outage_ = Outage::recreating;
    } else {
        out.push_back(
            warn("recovery: " + what + "; reloading " + loggable_address(addresses_.home)));
        append(out, stop_retries("the web view is reloaded"));
        out.push_back(act(Kind::reload_home, addresses_.home));
    }
    load_ = {};
    error_page_.reset();
    return out;
}

// A page that keeps dying is not reloaded in a loop, and the window is not left dead either:
// the shell's page is shown (in a new web process) and home comes back when the budget allows.
// Without a web view (the browser process went) it is made again then.
Actions Machine::budget_spent(const std::string& what, bool recreate, Clock::time_point now) {
    const auto pause = whole_seconds(budget_.until_allowed(now));
    const bool to_recreate = recreate || recreate_waits();
    if (!recreate && recreate_waits())
        return {warn("recovery: " + what + "; the web view is re-created in " +
                     std::to_string(pause.count()) + " s already")};
    Actions out;
    if (to_recreate)
        out.push_back(error("recovery: " + what +
                            "; too many recoveries in the last minute, re-creating the web view "
                            "in " +
                            std::to_string(pause.count()) + " s"));
    else
        out.push_back(error("recovery: " + what +
                            "; too many recoveries in the last minute, home again in " +
                            std::to_string(pause.count()) + " s"));
    // An outage's retries end with a word; a wait of the crash budget's own goes on as this one.
    if (outage_ == Outage::reload_wait || recreate_waits())
        forget_retries();
    else
        append(out, stop_retries("the web view is brought back later"));
    load_ = {};
    error_page_.reset();
    outage_ = to_recreate ? Outage::recreate_wait : Outage::reload_wait;
    retry_url_ = addresses_.home;
    if (!to_recreate) out.push_back(show_page(FailurePage::crashes, pause, addresses_.home));
    out.push_back(act(Kind::schedule_retry, {}, pause));
    return out;
}

Actions Machine::on(const ContentProcessGone& e, Clock::time_point now) {
    Actions out = forget_hang();
    append(out, bring_back(e.what, false, now));
    return out;
}

Actions Machine::on(const BrowserProcessGone& e, Clock::time_point now) {
    Actions out = forget_hang();
    append(out, bring_back(e.what, true, now));
    return out;
}

Actions Machine::on(const HelperProcessGone& e, Clock::time_point) {
    return {warn("recovery: " + e.what + "; left to the engine")};
}

// --- a page that stopped answering ---

Actions Machine::forget_hang() {
    const Hang was = std::exchange(hang_, Hang::none);
    switch (was) {
    case Hang::waiting:
    case Hang::ending:
        return {act(Kind::stop_hang_timer)};
    case Hang::asking:
        return {act(Kind::close_question)};
    case Hang::none:
        break;
    }
    return {};
}

// Not dead: a long report or print job may still finish, so nothing is reloaded. Only the
// first report starts the wait: WebView2 repeats it while the page hangs, and the question
// must still come after kHangPatience.
Actions Machine::on(const PageUnresponsive& e, Clock::time_point) {
    if (dialogs_ > 0) {
        hung_under_dialog_ = true;
        return {};
    }
    if (outage_ == Outage::recreating || hang_ != Hang::none) return {};
    hang_ = Hang::waiting;
    return {warn("recovery: " + e.what + "; the operator is asked if it lasts " +
                 std::to_string(kHangPatience.count()) + " s"),
            act(Kind::start_hang_timer, {}, kHangPatience)};
}

Actions Machine::on(const PageAnswering&, Clock::time_point) {
    hung_under_dialog_ = false;
    // Once the operator chose to leave the page, it is left even if it answers now.
    if (hang_ == Hang::none || hang_ == Hang::ending) return {};
    Actions out = forget_hang();
    out.insert(out.begin(), log("recovery: the page answers again"));
    return out;
}

Actions Machine::on(const HangTimerFired&, Clock::time_point now) {
    if (hang_ == Hang::waiting) {
        hang_ = Hang::asking;
        return {warn("recovery: the page has not answered for " +
                     std::to_string(kHangPatience.count()) + " s; asking the operator"),
                act(Kind::ask_operator)};
    }
    if (hang_ != Hang::ending) return {};
    // The engine never said the process is gone; the page is left anyway.
    hang_ = Hang::none;
    return bring_back("the hung web process was not reported gone within " +
                          std::to_string(kHangPatience.count()) + " s",
                      traits_.hung_page_recreates, now);
}

Actions Machine::on(const OperatorWaits&, Clock::time_point) {
    if (hang_ != Hang::asking) return {};
    hang_ = Hang::waiting;
    return {log("recovery: the operator waits; asked again in " +
                std::to_string(kHangPatience.count()) + " s if the page still does not answer"),
            act(Kind::start_hang_timer, {}, kHangPatience)};
}

// The home page follows the engine's report that the process is gone, through the crash
// budget: a page that hangs on every load is ended each time, but reloaded only as often as
// one that crashes. The timer bounds the wait for that report; it starts first because an
// engine may report the end while the backend is still ending the process.
Actions Machine::on(const OperatorGoesHome&, Clock::time_point) {
    if (hang_ != Hang::asking) return {};
    hang_ = Hang::ending;
    return {warn("recovery: the operator leaves the page; ending its web process"),
            act(Kind::start_hang_timer, {}, kHangPatience), act(Kind::end_hung_process)};
}

Actions Machine::on(const HungProcessNotEnded& e, Clock::time_point now) {
    if (hang_ != Hang::ending) return {};
    Actions out = forget_hang();
    append(out, bring_back("the hung web process could not be ended (" + e.detail + ")",
                           traits_.hung_page_recreates, now));
    return out;
}

// A creation can fail while the old browser process still holds the data folder: it is tried
// again after a pause, or once the crash budget allows, whichever is later. Each try counts.
Actions Machine::on(const WebViewRecreated& e, Clock::time_point now) {
    if (outage_ == Outage::recreating) outage_ = Outage::none;
    hang_ = Hang::none;
    load_ = {};
    if (!e.error) return {};
    const auto pause = std::max(kRecreatePause, whole_seconds(budget_.until_allowed(now)));
    forget_retries();
    outage_ = Outage::recreate_pause;
    retry_url_ = addresses_.home;
    return {warn("recovery: the web view could not be re-created (" + *e.error +
                 "); trying again in " + std::to_string(pause.count()) + " s"),
            act(Kind::schedule_retry, {}, pause)};
}

// --- loads and the outage ---

Actions Machine::on(const LoadStarted& e, Clock::time_point) {
    const bool ours = outage_ == Outage::retry_asked;
    if (ours) outage_ = Outage::retrying;
    if (!ours && e.id && load_.id == e.id) {
        load_.url = e.url; // a redirect of the navigation under way
        return {};
    }
    const auto error_page = std::exchange(error_page_, std::nullopt);
    // The shell's page comes as a load of its own, at whatever address the engine gives it.
    if (!ours && std::exchange(page_requested_, false)) {
        load_ = Load{.url = e.url, .id = e.id, .error_page = true};
        return {};
    }
    if (ours) {
        load_ = Load{.url = e.url, .id = e.id, .ours = true};
        return {};
    }
    // The engine's error page comes for the address that just failed; anything else is a
    // navigation of the operator's (or the page's), and the outage is no longer theirs.
    if (error_page && *error_page == e.url) {
        load_ = Load{.url = e.url, .id = e.id, .error_page = true};
        return {};
    }
    load_ = Load{.url = e.url, .id = e.id};
    return stop_retries("a new navigation started");
}

Actions Machine::on(const LoadFailed& e, Clock::time_point) {
    // A retry the engine failed before it reported the start.
    if (outage_ == Outage::retry_asked) {
        outage_ = Outage::retrying;
        load_ = Load{.url = e.url, .id = e.id, .ours = true};
    }
    if (superseded(e.id)) return {};
    const std::string url = e.id && load_.id == e.id && !load_.url.empty() ? load_.url : e.url;
    // A load called off shows nothing, also no error page announced before it.
    if (e.failure == LoadFailure::cancelled) error_page_.reset();
    // One failure per load: WebKitGTK reports a refused certificate twice, for one.
    if (std::exchange(load_.failed, true)) return {};
    // Refused answers get no error page from the engine.
    if (traits_.error_page_is_own_load && e.failure != LoadFailure::cancelled &&
        e.failure != LoadFailure::not_a_page)
        error_page_ = url;

    if (addresses_.on_service_host(url)) {
        if (e.failure == LoadFailure::unreachable)
            return outage(url, "could not be reached (" + e.detail + ")",
                          FailurePage::no_connection);
        if (e.failure == LoadFailure::not_a_page)
            return outage(url, "answered with no page to show (" + e.detail + ")",
                          FailurePage::not_a_page);
    } else if (e.failure == LoadFailure::not_a_page) {
        return {warn("navigation: " + loggable_address(url) + " answered with no page to show (" +
                     e.detail + "); it is not shown")};
    }
    if (!load_.ours) return {};
    if (e.failure == LoadFailure::cancelled) return stop_retries("the retry was called off");
    return stop_retries("the retry failed (" + e.detail + "), which is not an outage",
                        LogLevel::warning);
}

Actions Machine::outage(const std::string& url, const std::string& what,
                        std::optional<FailurePage> page) {
    if (!in_outage() || url != retry_url_) {
        forget_retries();
        retry_url_ = url;
    }
    outage_ = Outage::waiting;
    if (!page) back_during_retry_ = false; // no page of ours to wait for
    const auto pause = ladder_.next_delay();
    Actions out = {warn("outage: " + loggable_address(url) + " " + what + "; retrying in " +
                        std::to_string(pause.count()) + " s"),
                   act(Kind::schedule_retry, {}, pause)};
    if (page) out.push_back(show_page(*page, pause, url));
    return out;
}

// The service saying it is down or overloaded: its own page (it may say "maintenance") stays
// on screen while the ladder runs.
Actions Machine::on(const MainFrameAnswered& e, Clock::time_point) {
    if (outage_ == Outage::retry_asked) return {}; // an answer of the load before our retry's start
    if (superseded(e.id) || load_.failed || load_.error_page) return {};
    if (e.status != 502 && e.status != 503 && e.status != 504) return {};
    const std::string url = e.id && load_.id == e.id && !load_.url.empty() ? load_.url : e.url;
    if (!addresses_.on_service_host(url)) return {};
    load_.failed = true;
    return outage(url, "answered " + std::to_string(e.status), std::nullopt);
}

Actions Machine::on(const LoadFinished& e, Clock::time_point) {
    if (superseded(e.id)) return {};
    // The page for a retry that failed after the network came back is up: no pause for it.
    if (load_.error_page && std::exchange(back_during_retry_, false) &&
        outage_ == Outage::waiting) {
        outage_ = Outage::retry_asked;
        return {log("outage: the network came back during the last try; retrying " +
                    loggable_address(retry_url_) + " now"),
                act(Kind::retry_now, retry_url_)};
    }
    if (load_.failed || load_.error_page) return {};
    return stop_retries("the page loaded");
}

Actions Machine::on(const NetworkBack&, Clock::time_point) {
    // Only a retry that waits for the service is brought forward; one in flight is left to
    // finish, and should it fail, its pause is not waited for. A flapping network reports again
    // and again: after one retry brought forward, the next pause runs its course.
    if (outage_ == Outage::retry_asked || outage_ == Outage::retrying) {
        if (back_during_retry_ || !ladder_.bring_forward()) return {};
        back_during_retry_ = true;
        return {log("outage: the network is back; the try of " + loggable_address(retry_url_) +
                    " under way is waited for")};
    }
    if (outage_ != Outage::waiting || !ladder_.bring_forward()) return {};
    outage_ = Outage::retry_asked;
    return {log("outage: the network is back; retrying " + loggable_address(retry_url_) + " now"),
            act(Kind::retry_now, retry_url_)};
}

Actions Machine::on(const RetryTimerFired&, Clock::time_point now) {
    if (outage_ == Outage::reload_wait || recreate_waits()) {
        const bool recreate = outage_ != Outage::reload_wait;
        if (!budget_.allow_reload(now)) {
            const auto pause = whole_seconds(budget_.until_allowed(now));
            return {act(Kind::schedule_retry, {}, pause)};
        }
        const bool after_failure = outage_ == Outage::recreate_pause;
        forget_retries();
        load_ = {};
        error_page_.reset();
        if (recreate) {
            outage_ = Outage::recreating;
            return {log(after_failure
                            ? "recovery: the pause is over; re-creating the web view"
                            : "recovery: the crash budget allows again; re-creating the web view"),
                    act(Kind::stop_retrying), act(Kind::recreate_web_view)};
        }
        return {log("recovery: the crash budget allows again; reloading " +
                    loggable_address(addresses_.home)),
                act(Kind::stop_retrying), act(Kind::reload_home, addresses_.home)};
    }
    if (outage_ != Outage::waiting) return {};
    ladder_.pause_over();
    outage_ = Outage::retry_asked;
    return {log("outage: the pause is over; retrying " + loggable_address(retry_url_)),
            act(Kind::retry_now, retry_url_)};
}

Actions Machine::on(const RetryNotStarted& e, Clock::time_point) {
    if (outage_ != Outage::retry_asked && outage_ != Outage::retrying) return {};
    return stop_retries("the retry could not start (" + e.detail + ")", LogLevel::warning);
}

Actions Machine::on(const WindowClosing&, Clock::time_point) {
    Actions out = forget_hang();
    append(out, stop_retries("the window is closing"));
    closed_ = true;
    return out;
}

// --- dialogs the page waits on ---

Actions Machine::on(const DialogShown&, Clock::time_point) {
    if (dialogs_++ > 0) return {};
    Actions out = {
        log("recovery: the engine shows a dialog; the hang wait pauses until it is answered")};
    if (hang_ == Hang::waiting || hang_ == Hang::asking) {
        hung_under_dialog_ = true;
        append(out, forget_hang());
    }
    return out;
}

Actions Machine::on(const DialogClosed&, Clock::time_point) {
    if (dialogs_ == 0 || --dialogs_ > 0) return {};
    Actions out = {log("recovery: the dialog is answered; the hang wait resumes")};
    if (!std::exchange(hung_under_dialog_, false) || outage_ == Outage::recreating ||
        hang_ != Hang::none)
        return out;
    hang_ = Hang::waiting;
    out.push_back(warn("recovery: the page still does not answer; the operator is asked if it "
                       "lasts " +
                       std::to_string(kHangPatience.count()) + " s"));
    out.push_back(act(Kind::start_hang_timer, {}, kHangPatience));
    return out;
}

} // namespace recovery
} // namespace shell::core
