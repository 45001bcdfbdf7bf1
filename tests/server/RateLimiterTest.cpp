#include "server/RateLimiter.h"

#include <gtest/gtest.h>

namespace skyserver {
namespace {

using namespace std::chrono_literals;

TEST(RateLimiterTest, BurstThenRefillAtRate) {
  RateLimiter limiter({/*ratePerSecond=*/2, /*burst=*/3});
  const auto t0 = RateLimiter::Clock::time_point{} + 100s;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(limiter.TryTake("a", t0), 0) << i;
  // Empty: the next token comes back after 0.5 s, rounded up to whole seconds for Retry-After.
  EXPECT_EQ(limiter.TryTake("a", t0), 1);
  // Another key has its own bucket.
  EXPECT_EQ(limiter.TryTake("b", t0), 0);
  EXPECT_EQ(limiter.TryTake("a", t0 + 499ms), 1);
  EXPECT_EQ(limiter.TryTake("a", t0 + 500ms), 0);
  EXPECT_EQ(limiter.TryTake("a", t0 + 500ms), 1);
  // A long pause refills only up to the burst.
  const auto later = t0 + 3600s;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(limiter.TryTake("a", later), 0) << i;
  EXPECT_NE(limiter.TryTake("a", later), 0);
}

TEST(RateLimiterTest, RetryAfterIsTheTimeUntilOneToken) {
  RateLimiter limiter({/*ratePerSecond=*/0.1, /*burst=*/1});
  const auto t0 = RateLimiter::Clock::time_point{} + 100s;
  EXPECT_EQ(limiter.TryTake("a", t0), 0);
  EXPECT_EQ(limiter.TryTake("a", t0), 10);
  EXPECT_EQ(limiter.TryTake("a", t0 + 2500ms), 8);  // 7.5 s left, rounded up
}

TEST(RateLimiterTest, ZeroRateMeansNoLimit) {
  RateLimiter limiter({/*ratePerSecond=*/0, /*burst=*/1});
  const auto t0 = RateLimiter::Clock::time_point{};
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(limiter.TryTake("a", t0), 0);
  EXPECT_EQ(limiter.trackedKeys(), 0u);
}

TEST(RateLimiterTest, ForgetsRefilledKeysWhenTheTableIsFull) {
  RateLimiter limiter({/*ratePerSecond=*/1, /*burst=*/2});
  limiter.maxTrackedKeys = 4;
  const auto t0 = RateLimiter::Clock::time_point{} + 100s;
  for (const char* key : {"a", "b", "c", "d"}) EXPECT_EQ(limiter.TryTake(key, t0), 0);
  EXPECT_EQ(limiter.TryTake("d", t0), 0);  // "d" is now empty
  // A second on, "a".."c" are full again and are dropped (a full bucket is the same as a new
  // one); "d" is still refilling and keeps its state.
  EXPECT_EQ(limiter.TryTake("e", t0 + 1s), 0);
  EXPECT_EQ(limiter.trackedKeys(), 2u);
  EXPECT_EQ(limiter.TryTake("d", t0 + 1s), 0);
  EXPECT_EQ(limiter.TryTake("d", t0 + 1s), 1);
  // When no bucket has refilled, the table is cleared rather than allowed to grow.
  RateLimiter busy({/*ratePerSecond=*/1, /*burst=*/2});
  busy.maxTrackedKeys = 2;
  EXPECT_EQ(busy.TryTake("x", t0), 0);
  EXPECT_EQ(busy.TryTake("x", t0), 0);
  EXPECT_EQ(busy.TryTake("y", t0), 0);
  EXPECT_EQ(busy.TryTake("z", t0), 0);
  EXPECT_EQ(busy.trackedKeys(), 1u);
}

}  // namespace
}  // namespace skyserver
