#include "sdk/ads/AdNetwork.h"

#include <algorithm>

#include "engine/core/SceneObject.h"
#include "engine/scene/Trace.h"
#include "engine/ui/Widgets.h"
#include "sdk/ads/NetworkReachability.h"

namespace sky::sdk {

namespace {
/// Ad panels are laid out in the density-independent points of a landscape phone, the unit the
/// standard banner size is given in.
constexpr vec2 kAdCanvasResolution{640.0f, 360.0f};
/// Above every canvas of the game, banner below the full-screen ads.
constexpr int kBannerSortOrder = 30000;
constexpr int kFullScreenSortOrder = 30001;
constexpr vec2 kCloseButtonSize{40.0f, 40.0f};  ///< points
constexpr const char* kCloseControlId = "adClose";
constexpr float kCloseButtonMargin = 8.0f;      ///< points from the top-right corner
/// Loads answer at the first frame start at or after their due time; this absorbs the rounding
/// of summed frame times so a 0.5 s delay at 60 frames/s answers after exactly 30 frames.
constexpr double kDueTolerance = 1e-6;

RectTransform* AddRect(SceneObject& o, vec2 anchorMin, vec2 anchorMax, vec2 pivot, vec2 position, vec2 size) {
  auto* r = o.AddComponent<RectTransform>();
  r->anchorMin = anchorMin;
  r->anchorMax = anchorMax;
  r->pivot = pivot;
  r->anchoredPosition = position;
  r->sizeDelta = size;
  return r;
}

Text* AddLabel(Scene& scene, SceneObject& parent, const std::string& text, float fontSize) {
  SceneObject* label = scene.CreateObject("Label", &parent.transform());
  AddRect(*label, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  auto* t = label->AddComponent<Text>();
  t->text = text;
  t->fontSize = fontSize;
  return t;
}
}  // namespace

AdNetwork::AdNetwork(Scene& scene) : scene_(scene) {}

AdNetwork& AdNetwork::Of(Scene& scene) {
  if (AdNetwork* n = scene.GetService<AdNetwork>()) return *n;
  return *scene.AddSystem(std::make_unique<AdNetwork>(scene));
}

void AdNetwork::Initialize(std::function<void(InitializationStatus)> onComplete) {
  pendingInit_.push_back(std::move(onComplete));
}

bool AdNetwork::reachable() const {
  const NetworkReachability* r = scene_.GetService<NetworkReachability>();
  return !r || r->reachable();
}

std::uint64_t AdNetwork::RequestLoad(AdFormat format, const std::string& unitId, const AdRequest& request,
                                     LoadAnswer answer) {
  nlohmann::json keywords = request.keywords;
  TraceAd("load", format, unitId, {{"keywords", keywords}});
  const std::uint64_t id = nextLoadId_++;
  pending_.push_back({id, format, unitId, scene_.time().unscaledTime + loadDelaySeconds, std::nullopt,
                      std::move(answer)});
  return id;
}

void AdNetwork::CancelLoad(std::uint64_t id) {
  std::erase_if(pending_, [id](const PendingLoad& p) { return p.id == id; });
}

void AdNetwork::BeginFrame() {
  if (!pendingInit_.empty()) {
    auto done = std::move(pendingInit_);
    pendingInit_.clear();
    initialized_ = true;
    for (auto& callback : done)
      if (callback) callback(InitializationStatus{});
  }
  const double now = scene_.time().unscaledTime;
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
  SceneObject* panel = scene_.CreateObject(format == AdFormat::Rewarded ? "RewardedAd" : "InterstitialAd");
  auto* canvas = panel->AddComponent<Canvas>();
  canvas->referenceResolution = kAdCanvasResolution;
  canvas->sortOrder = kFullScreenSortOrder;
  AddRect(*panel, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  // The backdrop takes every pointer that misses the close control: nothing reaches the game.
  SceneObject* backdrop = scene_.CreateObject("Backdrop", &panel->transform());
  AddRect(*backdrop, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  backdrop->AddComponent<Image>()->color = Color{0.05f, 0.05f, 0.08f, 1.0f};
  AddLabel(scene_, *panel, std::string(format == AdFormat::Rewarded ? "Rewarded ad" : "Ad") + " - " + unitId, 28.0f);

  SceneObject* close = scene_.CreateObject("Close", &panel->transform());
  scene_.SetId(*close, kCloseControlId);  // a simulator script closes the ad with {"click": "#adClose"}
  AddRect(*close, {1, 1}, {1, 1}, {1, 1}, {-kCloseButtonMargin, -kCloseButtonMargin}, kCloseButtonSize);
  close->AddComponent<Image>()->color = Color{0.9f, 0.9f, 0.9f, 1.0f};
  Ref<SceneObject> panelRef = panel;
  close->AddComponent<Button>()->AddListener([this, panelRef, onClose = std::move(onClose)] {
    SceneObject* open = panelRef.get();
    if (!open || open->isDestroying()) return;  // a second click in the same frame
    Dismiss(open);
    // The game goes on from the next frame, where it stopped; its closed events come first.
    scene_.Resume();
    if (onClose) onClose();
  });
  AddLabel(scene_, *close, "X", 24.0f)->color = Color{0.0f, 0.0f, 0.0f, 1.0f};
  // A full-screen ad is the platform's window in front of the game: the game stands still
  // behind it (no clock, physics, props, rivals, routines; sound silent) until it closes.
  scene_.Suspend();
  return panel;
}

SceneObject* AdNetwork::PresentBanner(const std::string& unitId, AdSize size, AdPosition position,
                                      std::function<void()> onClick) {
  SceneObject* panel = scene_.CreateObject("BannerAd");
  auto* canvas = panel->AddComponent<Canvas>();
  canvas->referenceResolution = kAdCanvasResolution;
  canvas->sortOrder = kBannerSortOrder;
  const float edge = position == AdPosition::Top ? 1.0f : 0.0f;
  AddRect(*panel, {0.5f, edge}, {0.5f, edge}, {0.5f, edge}, {0, 0},
          {static_cast<float>(size.width), static_cast<float>(size.height)});
  panel->AddComponent<Image>()->color = Color{1.0f, 1.0f, 1.0f, 1.0f};
  panel->AddComponent<Button>()->AddListener(std::move(onClick));
  AddLabel(scene_, *panel, "Ad - " + unitId, 14.0f)->color = Color{0.0f, 0.0f, 0.0f, 1.0f};
  return panel;
}

void AdNetwork::Dismiss(SceneObject* panel) {
  if (panel) scene_.Destroy(panel);
}

void AdNetwork::TraceAd(const char* op, AdFormat format, const std::string& unitId, const nlohmann::json& extra) {
  nlohmann::json fields = {{"op", op}, {"format", ToString(format)}, {"unit", unitId}};
  for (auto it = extra.begin(); it != extra.end(); ++it) fields[it.key()] = it.value();
  Trace::Emit("ads", fields);
}

}  // namespace sky::sdk
