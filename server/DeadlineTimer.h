#pragma once
// Runs a callback once its time has come, on the timer's own thread: how an upload that waits
// for its re-run is answered "still verifying" when the verdict is late, without an HTTP thread
// waiting for it. Callbacks run one at a time, in the order of their times.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace skyserver {

class DeadlineTimer {
 public:
  using Clock = std::chrono::steady_clock;

  DeadlineTimer();
  /// Stop.
  ~DeadlineTimer();
  DeadlineTimer(const DeadlineTimer&) = delete;
  DeadlineTimer& operator=(const DeadlineTimer&) = delete;

  /// Calls `callback` once, `delay` from now. Thread-safe; after Stop it is dropped.
  void After(std::chrono::milliseconds delay, std::function<void()> callback);
  /// Drops the callbacks not run yet and returns once none runs any more. Idempotent.
  void Stop();

 private:
  void Loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::multimap<Clock::time_point, std::function<void()>> due_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace skyserver
