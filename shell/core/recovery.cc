#include "core/recovery.h"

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

void append(Actions& to, Actions more) {
    for (auto& action : more)
        to.push_back(std::move(action));
}

} // namespace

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

Actions Machine::stop_retries(const std::string& why, LogLevel level) {
    if (retry_ == Retry::none) return {};
    Actions out = {
        log("outage: " + why + "; retries of " + loggable_address(retry_url_) + " stop", level),
        act(Kind::stop_retrying)};
    forget_retries();
    return out;
}

void Machine::forget_retries() {
    retry_ = Retry::none;
    retry_url_.clear();
    retry_requested_ = false;
    outage_.reset();
}

// --- dead processes ---

// The content and the browser process share one budget: a browser that dies on every page is
// the same loop as a renderer that does.
Actions Machine::bring_back(const std::string& what, bool recreate, Clock::time_point now) {
    if (recreating_)
        return {warn("recovery: " + what + "; the web view is being re-created already")};
    if (!budget_.allow_reload(now)) {
        Actions out = {
            error("recovery: " + what +
                  "; too many recoveries in the last minute, leaving the web view as it is")};
        append(out, stop_retries("the web view is left as it is"));
        return out;
    }
    Actions out;
    if (recreate) {
        out.push_back(warn("recovery: " + what + "; re-creating the web view"));
        append(out, stop_retries("the web view is re-created"));
        out.push_back(act(Kind::recreate_web_view));
        recreating_ = true;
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
    if (recreating_ || hang_ != Hang::none) return {};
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
    // The engine never said the process is gone; home is loaded anyway.
    hang_ = Hang::none;
    return bring_back("the hung web process was not reported gone within " +
                          std::to_string(kHangPatience.count()) + " s",
                      false, now);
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
            act(Kind::start_hang_timer, {}, kHangPatience), act(Kind::end_web_process)};
}

Actions Machine::on(const WebProcessNotEnded& e, Clock::time_point now) {
    if (hang_ != Hang::ending) return {};
    Actions out = forget_hang();
    append(out,
           bring_back("the hung web process could not be ended (" + e.detail + ")", false, now));
    return out;
}

Actions Machine::on(const WebViewRecreated& e, Clock::time_point) {
    recreating_ = false;
    hang_ = Hang::none;
    load_ = {};
    if (e.error) return {error("recovery: the web view could not be re-created: " + *e.error)};
    return {};
}

// --- loads and the outage ---

Actions Machine::on(const LoadStarted& e, Clock::time_point) {
    const bool ours = std::exchange(retry_requested_, false);
    if (!ours && e.id && load_.id == e.id) {
        load_.url = e.url; // a redirect of the navigation under way
        return {};
    }
    const auto error_page = std::exchange(error_page_, std::nullopt);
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
    if (std::exchange(retry_requested_, false))
        load_ = Load{.url = e.url, .id = e.id, .ours = true};
    if (superseded(e.id)) return {};
    const std::string url = e.id && load_.id == e.id && !load_.url.empty() ? load_.url : e.url;
    // A load called off shows nothing, also no error page announced before it.
    if (e.failure == LoadFailure::cancelled) error_page_.reset();
    // One failure per load: WebKitGTK reports a refused certificate twice, for one.
    if (std::exchange(load_.failed, true)) return {};
    if (traits_.error_page_is_own_load && e.failure != LoadFailure::cancelled) error_page_ = url;

    if (e.failure == LoadFailure::unreachable && addresses_.on_service_host(url)) {
        if (url != retry_url_) {
            forget_retries();
            retry_url_ = url;
        }
        retry_ = Retry::waiting;
        const auto pause = outage_.next_delay();
        // The engine's error page stays up while we wait.
        return {warn("outage: " + loggable_address(url) + " could not be reached (" + e.detail +
                     "); retrying in " + std::to_string(pause.count()) + " s"),
                act(Kind::schedule_retry, {}, pause)};
    }
    if (!load_.ours) return {};
    if (e.failure == LoadFailure::cancelled) return stop_retries("the retry was called off");
    return stop_retries("the retry failed (" + e.detail + "), which is not an outage",
                        LogLevel::warning);
}

Actions Machine::on(const LoadFinished& e, Clock::time_point) {
    if (superseded(e.id) || load_.failed || load_.error_page) return {};
    return stop_retries("the page loaded");
}

Actions Machine::on(const NetworkBack&, Clock::time_point) {
    // Only a retry that waits is brought forward; one in flight is left to finish.
    if (retry_ != Retry::waiting) return {};
    retry_ = Retry::in_flight;
    retry_requested_ = true;
    return {log("outage: the network is back; retrying " + loggable_address(retry_url_) + " now"),
            act(Kind::retry_now, retry_url_)};
}

Actions Machine::on(const RetryTimerFired&, Clock::time_point) {
    if (retry_ != Retry::waiting) return {};
    retry_ = Retry::in_flight;
    retry_requested_ = true;
    return {log("outage: the pause is over; retrying " + loggable_address(retry_url_)),
            act(Kind::retry_now, retry_url_)};
}

Actions Machine::on(const RetryNotStarted& e, Clock::time_point) {
    if (retry_ != Retry::in_flight) return {};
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
    if (!std::exchange(hung_under_dialog_, false) || recreating_ || hang_ != Hang::none) return out;
    hang_ = Hang::waiting;
    out.push_back(warn("recovery: the page still does not answer; the operator is asked if it "
                       "lasts " +
                       std::to_string(kHangPatience.count()) + " s"));
    out.push_back(act(Kind::start_hang_timer, {}, kHangPatience));
    return out;
}

} // namespace recovery
} // namespace shell::core
