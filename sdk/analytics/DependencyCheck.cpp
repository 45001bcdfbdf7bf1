#include "sdk/analytics/DependencyCheck.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace sky::sdk {

namespace {
/// How long a frame start waits for a check that has not finished before trying again next frame.
constexpr auto kMainThreadWait = std::chrono::milliseconds(500);

/// The SDK's own dependency: a folder it can keep its event queue in.
DependencyStatus CheckStorage(const std::string& queueFile) {
  if (queueFile.empty()) return DependencyStatus::Available;
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path folder = fs::path(queueFile).parent_path();
  if (folder.empty()) folder = ".";
  if (!fs::is_directory(folder, ec)) return DependencyStatus::UnavailableMissing;
  const fs::path probe = folder / ".analytics-probe";
  {
    std::ofstream out(probe);
    if (!out) return DependencyStatus::UnavailablePermission;
  }
  fs::remove(probe, ec);
  return DependencyStatus::Available;
}

void PostWhenReady(MainThreadQueue& mainThread, std::shared_future<DependencyStatus> status,
                   DependencyCheck check, DependencyCheck::Continuation continuation) {
  mainThread.Post([&mainThread, status, check, continuation]() {
    if (status.wait_for(kMainThreadWait) != std::future_status::ready) {
      PostWhenReady(mainThread, status, check, continuation);  // not yet: next frame
      return;
    }
    continuation(check);
  });
}
}  // namespace

const char* ToString(DependencyStatus status) {
  switch (status) {
    case DependencyStatus::Available: return "Available";
    case DependencyStatus::UnavailableDisabled: return "UnavailableDisabled";
    case DependencyStatus::UnavailableInvalid: return "UnavailableInvalid";
    case DependencyStatus::UnavailableMissing: return "UnavailableMissing";
    case DependencyStatus::UnavailablePermission: return "UnavailablePermission";
    case DependencyStatus::UnavailableUpdating: return "UnavailableUpdating";
    case DependencyStatus::UnavailableUpdateRequired: return "UnavailableUpdateRequired";
    case DependencyStatus::UnavailableOther: return "UnavailableOther";
  }
  return "UnavailableOther";
}

DependencyCheck DependencyCheck::Start(DependencyStatus outcome, std::string queueFile) {
  DependencyCheck check;
  check.state_ = std::make_shared<State>();
  auto run = [outcome, queueFile]() {
    if (outcome != DependencyStatus::Available) return outcome;
    return CheckStorage(queueFile);
  };
#ifdef __EMSCRIPTEN__
  // The browser build has no second thread; the check is quick and its answer still reaches
  // the continuation only at the next frame start.
  std::promise<DependencyStatus> done;
  done.set_value(run());
  check.state_->status = done.get_future().share();
#else
  check.state_->status = std::async(std::launch::async, run).share();
#endif
  return check;
}

bool DependencyCheck::isCompleted() const {
  return state_ && state_->status.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

DependencyStatus DependencyCheck::result() const {
  return state_ ? state_->status.get() : DependencyStatus::UnavailableInvalid;
}

void DependencyCheck::ContinueWithOnMainThread(MainThreadQueue& mainThread, Continuation continuation) const {
  if (!state_ || !continuation) return;
  PostWhenReady(mainThread, state_->status, *this, std::move(continuation));
}

}  // namespace sky::sdk
