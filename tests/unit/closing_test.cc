#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/closing.h"

namespace {

using shell::core::closing::CloseRequest;
using shell::core::closing::Step;
using shell::core::closing::Steps;
using Kind = Step::Kind;

// The kinds of the steps, logs left out (their text is checked apart).
std::vector<Kind> kinds(const Steps& steps) {
    std::vector<Kind> out;
    for (const auto& s : steps)
        if (s.kind != Kind::log) out.push_back(s.kind);
    return out;
}

using Event = std::function<Steps(CloseRequest&)>;
const Event closes = [](CloseRequest& c) { return c.operator_closes(); };
const Event question = [](CloseRequest& c) { return c.leave_question_shown(); };
const Event stays = [](CloseRequest& c) { return c.operator_stays(); };
const Event leaves = [](CloseRequest& c) { return c.operator_leaves(); };
const Event lets_go = [](CloseRequest& c) { return c.page_lets_go(); };
const Event timer = [](CloseRequest& c) { return c.timer_fired(); };
const Event system = [](CloseRequest& c) { return c.system_ends(); };

TEST(CloseRequest, EachRoadToTheEnd) {
    struct Row {
        const char* what;
        std::vector<std::pair<Event, std::vector<Kind>>> steps;
    };
    const Row rows[] = {
        {"a page without a handler closes at once",
         {{closes, {Kind::ask_page, Kind::start_timer}},
          {lets_go, {Kind::stop_timer, Kind::close_window}}}},
        {"the operator stays, then closes again and leaves",
         {{closes, {Kind::ask_page, Kind::start_timer}},
          {question, {Kind::stop_timer}},
          {timer, {}}, // a late timer does not close under the question
          {stays, {}},
          {lets_go, {}}, // nothing closes a window the operator kept
          {closes, {Kind::ask_page, Kind::start_timer}},
          {question, {Kind::stop_timer}},
          {leaves, {Kind::start_timer}},
          {lets_go, {Kind::stop_timer, Kind::close_window}}}},
        {"a hung page never keeps the window",
         {{closes, {Kind::ask_page, Kind::start_timer}},
          {closes, {}}, // pressed again: still waiting, the timer is not pushed back
          {timer, {Kind::close_window}},
          {lets_go, {}},
          {closes, {}}}},
        {"the system's end asks nothing, even under the question",
         {{closes, {Kind::ask_page, Kind::start_timer}},
          {question, {Kind::stop_timer}},
          {system, {Kind::stop_timer, Kind::close_window}},
          {stays, {}},
          {system, {}}}},
        {"the system's end of an untouched window",
         {{system, {Kind::stop_timer, Kind::close_window}}}},
        {"events without a close asked change nothing",
         {{lets_go, {}}, {timer, {}}, {question, {}}, {stays, {}}, {leaves, {}}}},
    };
    for (const auto& row : rows) {
        CloseRequest close;
        int n = 0;
        for (const auto& [event, expected] : row.steps)
            EXPECT_EQ(kinds(event(close)), expected) << row.what << ", step " << n++;
    }
}

TEST(CloseRequest, LogsWhyTheWindowClosed) {
    CloseRequest close;
    close.operator_closes();
    const auto steps = close.timer_fired();
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.front().text, "close: the page did not answer within 5 s; closing the window");
}

} // namespace
