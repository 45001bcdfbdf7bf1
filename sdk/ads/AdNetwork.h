#pragma once
// The stand-in ad network: answers load requests after a short delay (or with an error, as
// configured), and presents ads through the game's own UI as scene objects it creates (see
// AdOverlay): a full-screen panel that takes every pointer, with a close control after a short
// count-down, for interstitial and rewarded ads; a 320x50 banner at the top of the screen. It is a scene system: pending loads are answered at the start of a frame,
// on the main thread. Without network reachability every load fails.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Ref.h"
#include "engine/core/Scene.h"
#include "sdk/ads/AdOverlay.h"
#include "sdk/ads/AdTypes.h"

namespace sky::sdk {

class AdNetwork : public SceneSystem {
 public:
  using LoadAnswer = std::function<void(std::optional<LoadAdError> error)>;

  float loadDelaySeconds = 0.5f;  ///< s of real time from a load request to its answer
  bool failLoads = false;         ///< every load answers with a no-fill error
  float closeDelaySeconds = 5.0f; ///< s of real time before a full-screen ad's close control works

  explicit AdNetwork(Scene& scene);
  /// The scene's network; one is added to the scene the first time it is asked for.
  static AdNetwork& Of(Scene& scene);

  // SDK set-up.
  void SetRaiseAdEventsOnMainThread(bool onMainThread) { eventsOnMainThread_ = onMainThread; }
  bool raiseAdEventsOnMainThread() const { return eventsOnMainThread_; }
  /// Completes at the start of the next frame.
  void Initialize(std::function<void(InitializationStatus)> onComplete);
  bool initialized() const { return initialized_; }

  /// False when the platform reports no network at all.
  bool reachable() const;

  /// Answers once, at the first frame start at least loadDelaySeconds later. An empty unit fails,
  /// so does a load that finds no network when it answers; failLoads gives no fill. Returns an
  /// id for CancelLoad.
  std::uint64_t RequestLoad(AdFormat format, const std::string& unitId, const AdRequest& request,
                            LoadAnswer answer);
  /// The answer of that request never comes (its ad was destroyed first).
  void CancelLoad(std::uint64_t id);
  size_t pendingLoadCount() const { return pending_.size(); }

  /// A full-screen panel on top of everything with the ad's text and a "Close" button that can be
  /// used once closeDelaySeconds have passed. The panel is the platform's window: it stays until
  /// its close control is clicked, which removes it and then calls onClose.
  SceneObject* PresentFullScreen(AdFormat format, const std::string& unitId, std::function<void()> onClose);
  /// A banner panel of `size` anchored at `position`; clicking it calls onClick.
  SceneObject* PresentBanner(const std::string& unitId, AdSize size, AdPosition position,
                             std::function<void()> onClick);
  /// Removes a panel made above (deferred to the end of the frame, like every destroy).
  void Dismiss(SceneObject* panel);

  /// Writes the "ads" trace line {op, format, unit} plus `extra`'s fields.
  static void TraceAd(const char* op, AdFormat format, const std::string& unitId,
                      const nlohmann::json& extra = nlohmann::json::object());

  void BeginFrame() override;
  Scene& scene() { return scene_; }
  const AdOverlay& overlay() const { return overlay_; }

 private:
  struct PendingLoad {
    std::uint64_t id;
    AdFormat format;
    std::string unitId;
    double answerAt;  ///< unscaled scene time
    std::optional<LoadAdError> error;
    LoadAnswer answer;
  };

  Scene& scene_;
  AdOverlay overlay_;
  bool eventsOnMainThread_ = false;
  bool initialized_ = false;
  std::vector<std::function<void(InitializationStatus)>> pendingInit_;
  std::vector<PendingLoad> pending_;
  std::uint64_t nextLoadId_ = 1;
};

}  // namespace sky::sdk
