#include "core/closing.h"

namespace shell::core::closing {
namespace {

Step log(std::string text) { return {.kind = Step::Kind::log, .text = std::move(text)}; }
Step step(Step::Kind kind) { return {.kind = kind, .text = {}}; }

} // namespace

Steps CloseRequest::operator_closes() {
    // A second press while the page is asked changes nothing; the timer already runs.
    if (state_ != State::open) return {};
    state_ = State::asking_page;
    return {log("close: asking the page before the window closes"), step(Step::Kind::ask_page),
            step(Step::Kind::start_timer)};
}

Steps CloseRequest::leave_question_shown() {
    if (state_ != State::asking_page) return {};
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
    state_ = State::asking_page;
    return {log("close: the operator leaves the page"), step(Step::Kind::start_timer)};
}

Steps CloseRequest::page_lets_go() {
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

Steps CloseRequest::system_ends() {
    if (state_ == State::closed) return {};
    state_ = State::closed;
    return {step(Step::Kind::stop_timer), step(Step::Kind::close_window)};
}

} // namespace shell::core::closing
