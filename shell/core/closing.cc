/*
 * Decides what closing a window does next, as a small state machine. Each event method checks that
 * the event fits the current state, moves the state, and returns the steps for the caller to carry
 * out in order; no timer or window is touched here. An event that comes late or twice gets an
 * empty list, and once the state is closed every method returns one, so close_window is handed out
 * at most once per request.
 */
#include "core/closing.h"

#include <nlohmann/json.hpp>

namespace shell::core::closing {
namespace {

Step log(std::string text) { return {.kind = Step::Kind::log, .text = std::move(text)}; }
Step step(Step::Kind kind) { return {.kind = kind, .text = {}}; }

} // namespace

DialogWord read_dialog_event(std::string_view json) {
    // With exceptions off, malformed text parses to a discarded value, which is not an object and
    // so gives both answers as false.
    const auto params = nlohmann::json::parse(json, nullptr, false);
    if (!params.is_object()) return {};
    const auto type = params.find("type");
    const auto result = params.find("result");
    // The is_boolean test must come before get<bool>, which throws on another type; a "result" of
    // "true" as a string counts as not leaving.
    return {.leave_question = type != params.end() && *type == "beforeunload",
            .leave = result != params.end() && result->is_boolean() && result->get<bool>()};
}

Steps CloseRequest::operator_closes() {
    // A second press while the page is asked changes nothing; the timer already runs.
    if (state_ != State::open) return {};
    state_ = State::asking_page;
    Steps out = {log("close: asking the page before the window closes"),
                 step(Step::Kind::ask_page)};
    if (question_heard_) out.push_back(step(Step::Kind::start_timer));
    return out;
}

Steps CloseRequest::leave_question_shown() {
    if (state_ != State::asking_page) return {};
    // The new state also guards against a timeout already on its way: timer_fired ignores it while
    // the operator decides.
    state_ = State::asking_operator;
    return {log("close: the page asks the operator whether to leave"),
            step(Step::Kind::stop_timer)};
}

Steps CloseRequest::operator_stays() {
    if (state_ != State::asking_operator) return {};
    state_ = State::open;
    return {log("close: the operator stays on the page; the window stays open")};
}

// The engine says so itself once the handler is done; nothing to do until then.
Steps CloseRequest::operator_leaves() {
    if (state_ != State::asking_operator) return {};
    // The window is not closed yet: this waits for page_lets_go, with the timer started afresh
    // because the question had stopped it.
    state_ = State::asking_page;
    Steps out = {log("close: the operator leaves the page")};
    if (question_heard_) out.push_back(step(Step::Kind::start_timer));
    return out;
}

Steps CloseRequest::page_lets_go() {
    // Accepted from both asking states, so the close goes through even if operator_leaves was not
    // called first.
    if (state_ == State::closed || state_ == State::open) return {};
    state_ = State::closed;
    return {log("close: the page lets the window go"), step(Step::Kind::stop_timer),
            step(Step::Kind::close_window)};
}

Steps CloseRequest::timer_fired() {
    if (state_ != State::asking_page) return {};
    state_ = State::closed;
    return {log("close: the page did not answer within " +
                std::to_string(kPageAnswerPatience.count()) + " s; closing the window"),
            step(Step::Kind::close_window)};
}

// Under the leave question the operator decides, whatever the engine says meanwhile.
Steps CloseRequest::page_cannot_answer(std::string_view what) {
    if (state_ != State::asking_page) return {};
    state_ = State::closed;
    // stop_timer is returned even when question_heard_ is false and none was started, so the
    // caller must accept a stop with no timer running.
    return {log("close: the page cannot answer (" + std::string(what) + "); closing the window"),
            step(Step::Kind::stop_timer), step(Step::Kind::close_window)};
}

Steps CloseRequest::page_went_on() {
    if (state_ != State::asking_page) return {};
    // Back to open, so a later press asks again; an old timer left running could cut that new wait
    // short.
    state_ = State::open;
    return {log("close: the page went on elsewhere; the window stays open"),
            step(Step::Kind::stop_timer)};
}

Steps CloseRequest::system_ends() {
    // Valid from open as well as from both asking states, so it also overrides a leave question
    // still on screen.
    if (state_ == State::closed) return {};
    state_ = State::closed;
    return {step(Step::Kind::stop_timer), step(Step::Kind::close_window)};
}

} // namespace shell::core::closing
