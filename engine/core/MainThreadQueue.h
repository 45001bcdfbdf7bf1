#pragma once
// Work posted from other threads (network and SDK completions) to run on the main thread at the
// start of the next frame.
#include <functional>
#include <mutex>
#include <vector>

namespace sky {

class MainThreadQueue {
 public:
  /// Thread-safe.
  void Post(std::function<void()> work);
  /// Runs everything posted so far, in posting order; work posted meanwhile waits a frame.
  void Drain();
  bool Empty() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::function<void()>> pending_;
};

}  // namespace sky
