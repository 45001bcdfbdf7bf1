/*
 * Plays the part of an ad network inside the process. Initialisations and loads are queued, and
 * their callbacks run from BeginFrame, not from the requesting call. Each load waits for its due
 * time and is then answered with an error or with none. Showing ads is left to the overlay, which
 * BeginFrame ticks before it answers anything.
 */
#include "sdk/ads/AdNetwork.h"

#include <algorithm>

#include "engine/core/SceneObject.h"
#include "engine/scene/Trace.h"
#include "sdk/ads/NetworkReachability.h"

namespace sky::sdk {

namespace {
/// Loads answer at the first frame start at or after their due time; this absorbs the rounding
/// of summed frame times so a 0.5 s delay at 60 frames/s answers after exactly 30 frames.
constexpr double kDueTolerance = 1e-6;
}  // namespace

AdNetwork::AdNetwork(Scene& scene) : scene_(scene), overlay_(scene) {}

AdNetwork& AdNetwork::Of(Scene& scene) {
  // The network is created on first use and its ownership passes to the scene, so callers hold
  // just a reference.
  if (AdNetwork* n = scene.GetService<AdNetwork>()) return *n;
  return *scene.AddSystem(std::make_unique<AdNetwork>(scene));
}

void AdNetwork::Initialize(std::function<void(InitializationStatus)> onComplete) {
  pendingInit_.push_back(std::move(onComplete));
}

bool AdNetwork::reachable() const {
  const NetworkReachability* r = scene_.GetService<NetworkReachability>();
  // A scene without a reachability service counts as online.
  return !r || r->reachable();
}

std::uint64_t AdNetwork::RequestLoad(AdFormat format, const std::string& unitId, const AdRequest& request,
                                     LoadAnswer answer) {
  nlohmann::json keywords = request.keywords;
  TraceAd("load", format, unitId, {{"keywords", keywords}});
  const std::uint64_t id = nextLoadId_++;
  // The due time is on the unscaled clock: a request at 10.0 s with a delay of 0.5 s is due at
  // 10.5 s.
  pending_.push_back({id, format, unitId, scene_.time().unscaledTime + loadDelaySeconds, std::nullopt,
                      std::move(answer)});
  return id;
}

void AdNetwork::CancelLoad(std::uint64_t id) {
  // An unknown or already answered id removes nothing. Loads that BeginFrame has taken out to
  // answer are no longer in this list.
  std::erase_if(pending_, [id](const PendingLoad& p) { return p.id == id; });
}

void AdNetwork::BeginFrame() {
  overlay_.Tick();
  if (!pendingInit_.empty()) {
    // The queue is moved to a local first, so a callback that calls Initialize again adds to the
    // emptied queue and is answered in a later frame.
    auto done = std::move(pendingInit_);
    pendingInit_.clear();
    initialized_ = true;
    for (auto& callback : done)
      if (callback) callback(InitializationStatus{});
  }
  const double now = scene_.time().unscaledTime;
  // Due loads leave the queue before any answer runs, because an answer may request another load,
  // and growing the vector during the walk would invalidate its iterators.
  std::vector<PendingLoad> due;
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (it->answerAt <= now + kDueTolerance) {
      due.push_back(std::move(*it));
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  for (PendingLoad& load : due) {
    // The state is judged now, not at request time, and the first match wins: an empty unit
    // reports an invalid request even when the network is down.
    std::optional<LoadAdError> error;
    if (load.unitId.empty())
      error = LoadAdError{kAdErrorInvalidRequest, "the ad unit identifier is empty"};
    else if (!reachable())
      error = LoadAdError{kAdErrorNetwork, "the network is not reachable"};
    else if (failLoads)
      error = LoadAdError{kAdErrorNoFill, "no ad to show"};
    nlohmann::json extra = {{"ok", !error.has_value()}};
    if (error) extra["error"] = error->message;
    TraceAd("loaded", load.format, load.unitId, extra);
    if (load.answer) load.answer(error);
  }
}

SceneObject* AdNetwork::PresentFullScreen(AdFormat format, const std::string& unitId, std::function<void()> onClose) {
  return overlay_.OpenFullScreen(format, unitId, closeDelaySeconds, std::move(onClose));
}

SceneObject* AdNetwork::PresentBanner(const std::string& unitId, AdSize size, AdPosition position,
                                      std::function<void()> onClick) {
  return overlay_.OpenBanner(unitId, size, position, std::move(onClick));
}

void AdNetwork::Dismiss(SceneObject* panel) {
  if (panel) scene_.Destroy(panel);
}

void AdNetwork::TraceAd(const char* op, AdFormat format, const std::string& unitId, const nlohmann::json& extra) {
  nlohmann::json fields = {{"op", op}, {"format", ToString(format)}, {"unit", unitId}};
  // Extra fields are written last, so one with the same key replaces the standard field.
  for (auto it = extra.begin(); it != extra.end(); ++it) fields[it.key()] = it.value();
  Trace::Emit("ads", fields);
}

}  // namespace sky::sdk
