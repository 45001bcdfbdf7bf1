#pragma once
// Token buckets per key (a client address, or a device): each key may spend `burst` requests at
// once and regains `ratePerSecond` of them per second.
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace skyserver {

struct RateLimit {
  double ratePerSecond = 0;  ///< tokens regained per second; 0 switches the limit off
  double burst = 1;          ///< bucket size: requests allowed at once (at least 1)
};

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  /// Past this many tracked keys, buckets that have refilled are forgotten (a full bucket
  /// behaves exactly like a new one); if that frees nothing the table is cleared, so memory
  /// stays bounded when many addresses appear.
  std::size_t maxTrackedKeys = 100'000;

  explicit RateLimiter(RateLimit limit) : limit_(limit) {}

  /// Takes one token for the key. Returns 0 when the request may go ahead, otherwise the whole
  /// number of seconds (at least 1) until a token is back, for the Retry-After header.
  int TryTake(std::string_view key, Clock::time_point now);

  bool enabled() const { return limit_.ratePerSecond > 0; }
  std::size_t trackedKeys();

 private:
  struct Bucket {
    double tokens = 0;
    Clock::time_point updated;
  };
  double Refilled(const Bucket& bucket, Clock::time_point now) const;
  void Sweep(Clock::time_point now);

  RateLimit limit_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace skyserver
