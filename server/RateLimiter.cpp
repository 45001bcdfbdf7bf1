/*
 * Refills buckets lazily: no timer runs, and TryTake credits the time since a key's last request
 * before it takes a token. One mutex covers the whole table.
 */
#include "server/RateLimiter.h"

#include <algorithm>
#include <cmath>

namespace skyserver {

double RateLimiter::Refilled(const Bucket& bucket, Clock::time_point now) const {
  const double elapsed = std::chrono::duration<double>(now - bucket.updated).count();
  const double burst = std::max(1.0, limit_.burst);
  return std::min(burst, bucket.tokens + std::max(0.0, elapsed) * limit_.ratePerSecond);
}

// Called with mutex_ held.
void RateLimiter::Sweep(Clock::time_point now) {
  const double burst = std::max(1.0, limit_.burst);
  std::erase_if(buckets_, [&](const auto& item) { return Refilled(item.second, now) >= burst; });
  if (buckets_.size() >= maxTrackedKeys) buckets_.clear();
}

int RateLimiter::TryTake(std::string_view key, Clock::time_point now) {
  if (!enabled()) return 0;
  std::lock_guard lock(mutex_);
  auto found = buckets_.find(std::string(key));
  if (found == buckets_.end()) {
    if (buckets_.size() >= maxTrackedKeys) Sweep(now);
    found = buckets_.emplace(std::string(key), Bucket{std::max(1.0, limit_.burst), now}).first;
  }
  Bucket& bucket = found->second;
  bucket.tokens = Refilled(bucket, now);
  // Never moves back when a caller passes an older time, or the same interval would be credited
  // twice.
  bucket.updated = std::max(bucket.updated, now);
  if (bucket.tokens >= 1.0) {
    bucket.tokens -= 1.0;
    return 0;
  }
  // With 0.25 tokens at 0.5 per second the wait is 1.5 s, answered as 2; the answer is capped at
  // one day.
  const double wait = (1.0 - bucket.tokens) / limit_.ratePerSecond;
  return static_cast<int>(std::min(86400.0, std::max(1.0, std::ceil(wait))));
}

std::size_t RateLimiter::trackedKeys() {
  std::lock_guard lock(mutex_);
  return buckets_.size();
}

}  // namespace skyserver
