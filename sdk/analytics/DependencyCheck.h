#pragma once
// The asynchronous dependency check of the analytics SDK: it starts at once, completes later with
// a status, and runs its continuations on the main thread.
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/MainThreadQueue.h"

namespace sky::sdk {

/// 0 means the dependencies are available; every other value names a problem.
enum class DependencyStatus : int {
  Available = 0,
  UnavailableDisabled = 1,
  UnavailableInvalid = 2,
  UnavailableMissing = 3,
  UnavailablePermission = 4,
  UnavailableUpdating = 5,
  UnavailableUpdateRequired = 6,
  UnavailableOther = 7,
};
/// The status's own name ("Available", "UnavailableMissing", ...).
const char* ToString(DependencyStatus status);

/// A pending (or completed) check. Copies share one check.
class DependencyCheck {
 public:
  using Continuation = std::function<void(const DependencyCheck&)>;

  DependencyCheck() = default;
  /// Starts the check on a worker thread: `outcome` when it names a problem, otherwise whether the
  /// folder of `queueFile` (empty = no file) can hold the event queue.
  static DependencyCheck Start(DependencyStatus outcome, std::string queueFile = {});

  bool valid() const { return state_ != nullptr; }
  /// True once the worker has finished.
  bool isCompleted() const;
  /// The completed status; waits for the worker when it has not finished yet.
  DependencyStatus result() const;

  /// Runs `continuation` once on the main thread (the next time `mainThread` is drained) after
  /// the check completes, with the completed check.
  void ContinueWithOnMainThread(MainThreadQueue& mainThread, Continuation continuation) const;

 private:
  struct State {
    std::shared_future<DependencyStatus> status;
  };
  std::shared_ptr<State> state_;
};

}  // namespace sky::sdk
