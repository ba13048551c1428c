#include <gtest/gtest.h>
#include <vector>

#include "core/recovery.h"

namespace {

using shell::core::CrashReloadBudget;
using shell::core::OutageRetry;
using namespace std::chrono_literals;

TEST(CrashReloadBudget, AllowsThreeReloadsPerMinuteThenRefuses) {
    CrashReloadBudget budget;
    const auto t0 = CrashReloadBudget::Clock::time_point{} + 1000s;
    EXPECT_TRUE(budget.allow_reload(t0));
    EXPECT_TRUE(budget.allow_reload(t0 + 1s));
    EXPECT_TRUE(budget.allow_reload(t0 + 2s));
    EXPECT_FALSE(budget.allow_reload(t0 + 3s));
    EXPECT_FALSE(budget.allow_reload(t0 + 59s)); // the first reload is still inside the minute
}

TEST(CrashReloadBudget, WindowSlides) {
    CrashReloadBudget budget;
    const auto t0 = CrashReloadBudget::Clock::time_point{} + 1000s;
    ASSERT_TRUE(budget.allow_reload(t0));
    ASSERT_TRUE(budget.allow_reload(t0 + 10s));
    ASSERT_TRUE(budget.allow_reload(t0 + 20s));
    EXPECT_TRUE(budget.allow_reload(t0 + 60s));  // the reload at t0 has left the window
    EXPECT_FALSE(budget.allow_reload(t0 + 65s)); // t0+10, t0+20, t0+60 still inside
    // A refused crash is not counted, so a terminal that crashes now and then keeps recovering.
    EXPECT_TRUE(budget.allow_reload(t0 + 10min));
}

TEST(OutageRetry, PausesGrowThenStayAtOneMinuteAndResetStartsOver) {
    OutageRetry retry;
    std::vector<std::chrono::seconds> pauses;
    for (int i = 0; i < 6; ++i)
        pauses.push_back(retry.next_delay());
    EXPECT_EQ(pauses, (std::vector<std::chrono::seconds>{5s, 10s, 30s, 60s, 60s, 60s}));
    EXPECT_EQ(retry.attempts(), 6u);
    retry.reset();
    EXPECT_EQ(retry.attempts(), 0u);
    EXPECT_EQ(retry.next_delay(), 5s);
}

} // namespace
