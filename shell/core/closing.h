// Closing a window whose page may hold unsaved work: the page is asked first (its beforeunload
// handler may ask the operator to stay), a page that does not answer never keeps the window,
// and an end the system asks for (signal, session end) does not ask at all. The backend turns
// its engine's calls and events into these; every decision is made here.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace shell::core::closing {

// How long a page may take to let the window go before it is closed anyway.
inline constexpr std::chrono::seconds kPageAnswerPatience{5};

// The page's own leave question (its beforeunload handler objects), in the interface's language.
struct LeaveQuestion {
    std::string_view title;
    std::string_view text;
    std::string_view stay; // the default: the operator's work is kept
    std::string_view leave;
};
inline constexpr LeaveQuestion kLeaveQuestion{
    .title = "¿Salir de esta página?",
    .text = "La página tiene cambios que puede que no se hayan guardado.",
    .stay = "Quedarse",
    .leave = "Salir",
};

struct Step {
    enum class Kind : std::uint8_t {
        log,          // write `text` to the log
        ask_page,     // run the page's beforeunload (the engine may show the leave question)
        start_timer,  // (re)start the answer timer for kPageAnswerPatience
        stop_timer,   // stop it
        close_window, // close the window now, without asking the page again
    };
    Kind kind = Kind::log;
    std::string text;
    bool operator==(const Step&) const = default;
};
using Steps = std::vector<Step>;

// What a DevTools protocol dialog event's parameters say, as far as closing cares: whether it is
// the page's leave question, and (for its end) whether the operator chose to leave. Anything
// that is not such an object says neither.
struct DialogWord {
    bool leave_question = false;
    bool leave = false;
};
DialogWord read_dialog_event(std::string_view json);

class CloseRequest {
public:
    // Without word of the engine's leave question, a page that is asked may be waiting on the
    // operator, however long: no timer then, only a page that cannot answer closes the window.
    explicit CloseRequest(bool question_heard = true) : question_heard_(question_heard) {}

    // The operator closes the window (close box, Alt+F4, the menu's "Salir").
    Steps operator_closes();
    // The engine shows the page's leave question: the operator decides, however long it takes.
    Steps leave_question_shown();
    // The operator answered the leave question.
    Steps operator_stays();
    Steps operator_leaves();
    // The page lets the window go (no handler, or its handler did not object).
    Steps page_lets_go();
    // The answer timer ran out.
    Steps timer_fired();
    // The system ends the program (signal, session end): no question.
    Steps system_ends();
    // The engine says the page asked cannot answer (hung, or its process gone): it never will.
    Steps page_cannot_answer(std::string_view what);
    // The page asked goes on elsewhere by itself: that close is over.
    Steps page_went_on();
    // The page was asked (its question may be up) and the window waits for it to let go.
    bool asked() const { return state_ == State::asking_page || state_ == State::asking_operator; }

private:
    enum class State : std::uint8_t { open, asking_page, asking_operator, closed };
    State state_ = State::open;
    bool question_heard_ = true;
};

} // namespace shell::core::closing
