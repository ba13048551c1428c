// Rules for bringing a web view back without the operator: after its content process died,
// and while the service is unreachable. Platform-free so both backends share one policy.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace shell::core {

// Allows a bounded number of automatic reloads within a sliding time window, so a page that
// kills its renderer on every load cannot make the shell reload forever.
class CrashReloadBudget {
public:
    using Clock = std::chrono::steady_clock;

    explicit CrashReloadBudget(std::size_t max_reloads = 3,
                               Clock::duration window = std::chrono::seconds(60));

    // Called when the content process died at `now`. True: reload (and the reload is counted);
    // false: the budget is spent, leave the engine's error state alone.
    bool allow_reload(Clock::time_point now);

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
    // A successful load or a navigation by the operator starts over.
    void reset() { attempts_ = 0; }
    std::size_t attempts() const { return attempts_; }

private:
    std::size_t attempts_ = 0;
};

} // namespace shell::core
