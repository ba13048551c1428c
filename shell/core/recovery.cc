#include "core/recovery.h"

#include <array>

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

} // namespace shell::core
