/*
 * Feeds events to the object that decides when a window may close, and compares the steps it hands
 * back: ask the page, start or stop the timer, close the window. The object only returns steps, so
 * no window, page or real timer is needed. Each table row is one story played in order on a fresh
 * object, since the answer to an event depends on those before it. Reading the engine's dialog
 * messages and the wording of the log are checked separately at the end.
 */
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
    // The order of the remaining steps is kept, so the tables also demand that stop_timer comes
    // before close_window.
    std::vector<Kind> out;
    for (const auto& s : steps)
        if (s.kind != Kind::log) out.push_back(s.kind);
    return out;
}

using Event = std::function<Steps(CloseRequest&)>;
// Wrapping each member function in the same signature lets a table row list events as plain
// values.
const Event closes = [](CloseRequest& c) { return c.operator_closes(); };
const Event question = [](CloseRequest& c) { return c.leave_question_shown(); };
const Event stays = [](CloseRequest& c) { return c.operator_stays(); };
const Event leaves = [](CloseRequest& c) { return c.operator_leaves(); };
const Event lets_go = [](CloseRequest& c) { return c.page_lets_go(); };
const Event timer = [](CloseRequest& c) { return c.timer_fired(); };
const Event system = [](CloseRequest& c) { return c.system_ends(); };
// The reason is fixed, as the tables compare only kinds of steps and never the log text it may end
// up in.
const Event cannot = [](CloseRequest& c) { return c.page_cannot_answer("hung"); };
const Event went_on = [](CloseRequest& c) { return c.page_went_on(); };

TEST(CloseRequest, EachRoadToTheEnd) {
    struct Row {
        const char* what;
        // Each event is paired with the kinds it must return; an empty list means nothing to carry
        // out, though a log step may still be there.
        std::vector<std::pair<Event, std::vector<Kind>>> steps;
    };
    // Closing is final: in the hung-page story the timer closes the window, after which neither
    // the page's answer nor another press returns a step. Staying is not final, so the next press
    // asks the page and starts the timer afresh. After the operator chooses to leave, the timer
    // runs again, because the page can still hang at that point.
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
        // One object per row: its state carries from event to event but must not leak into the
        // next story.
        CloseRequest close;
        int n = 0;
        for (const auto& [event, expected] : row.steps)
            EXPECT_EQ(kinds(event(close)), expected) << row.what << ", step " << n++;
    }
}

TEST(CloseRequest, WithoutWordOfTheQuestionOnlyAPageThatCannotAnswerIsNotWaitedFor) {
    struct Row {
        const char* what;
        // False stands for an engine that gives no word of the leave question. No timer is started
        // then, since nothing could stop it while the operator is still reading the question.
        bool question_heard;
        std::vector<std::pair<Event, std::vector<Kind>>> steps;
    };
    // stop_timer may come without an earlier start_timer, as in the first row, so whoever carries
    // out the steps has to accept stopping a timer that is not running. In the third row the
    // engine's word is ignored while the question is open, closes the window once the operator has
    // chosen to leave, and does nothing the second time.
    const Row rows[] = {
        {"a hung page closes on the engine's word, without a timer",
         false,
         {{closes, {Kind::ask_page}}, {cannot, {Kind::stop_timer, Kind::close_window}}}},
        {"a page that lets go closes",
         false,
         {{closes, {Kind::ask_page}}, {lets_go, {Kind::stop_timer, Kind::close_window}}}},
        {"the engine's word of a hung page does not close under the question",
         true,
         {{closes, {Kind::ask_page, Kind::start_timer}},
          {question, {Kind::stop_timer}},
          {cannot, {}},
          {leaves, {Kind::start_timer}},
          {cannot, {Kind::stop_timer, Kind::close_window}},
          {cannot, {}}}},
        {"a page that goes on elsewhere ends that close; the next one asks again",
         false,
         {{closes, {Kind::ask_page}},
          {went_on, {Kind::stop_timer}},
          {lets_go, {}},
          {cannot, {}},
          {closes, {Kind::ask_page}}}},
        {"going on elsewhere under the question is the operator's stay, told apart",
         true,
         {{closes, {Kind::ask_page, Kind::start_timer}},
          {question, {Kind::stop_timer}},
          {went_on, {}}}},
        {"nothing asked, nothing closes", true, {{cannot, {}}, {went_on, {}}}},
    };
    for (const auto& row : rows) {
        CloseRequest close(row.question_heard);
        EXPECT_FALSE(close.asked());
        int n = 0;
        for (const auto& [event, expected] : row.steps)
            EXPECT_EQ(kinds(event(close)), expected) << row.what << ", step " << n++;
    }
    // Follows asked() through one close: it turns true with the press, stays true under the
    // question and falls back when the operator stays.
    CloseRequest close;
    close.operator_closes();
    EXPECT_TRUE(close.asked());
    close.leave_question_shown();
    EXPECT_TRUE(close.asked());
    close.operator_stays();
    EXPECT_FALSE(close.asked());
}

TEST(CloseRequest, ReadsTheEnginesDialogEvents) {
    using shell::core::closing::read_dialog_event;
    struct Row {
        const char* json;
        bool leave_question;
        bool leave;
    };
    // Two messages matter: an opening dialog, known by its type, and a closed one, known by its
    // result. Only the string "beforeunload" and the boolean true count; the text "true", a type
    // inside an array, a top-level array and text that is not JSON all read as neither, without an
    // exception.
    const Row rows[] = {
        {R"({"url":"https://a/","message":"","type":"beforeunload","hasBrowserHandler":true})",
         true, false},
        {R"({"type":"alert"})", false, false},
        {R"({"result":true,"userInput":""})", false, true},
        {R"({"result":false,"userInput":""})", false, false},
        {R"({"result":"true"})", false, false},
        {R"({"type":["beforeunload"]})", false, false},
        {"[true]", false, false},
        {"not json", false, false},
        {"", false, false},
    };
    for (const auto& row : rows) {
        const auto word = read_dialog_event(row.json);
        EXPECT_EQ(word.leave_question, row.leave_question) << row.json;
        EXPECT_EQ(word.leave, row.leave) << row.json;
    }
}

TEST(CloseRequest, LogsWhyTheWindowClosed) {
    CloseRequest close;
    close.operator_closes();
    const auto steps = close.timer_fired();
    // front() on an empty list is undefined, so the test has to stop here if no step came back.
    ASSERT_FALSE(steps.empty());
    // The log step must come first, ahead of closing the window, and the text is compared whole,
    // including the waiting time, so changing that time means changing this line.
    EXPECT_EQ(steps.front().text, "close: the page did not answer within 5 s; closing the window");
}

} // namespace
