/*
 * Builds the ad panels from ordinary scene widgets and runs the count-down that unlocks a
 * full-screen ad's close button. Opening a panel creates a canvas root with its children and
 * returns that root; a full-screen panel with a positive delay also leaves an entry in
 * countdowns_. Tick compares those entries with the unscaled clock, rewrites the digits, and at
 * the deadline enables the button and drops the entry. Without regular calls to Tick a delayed
 * close button stays locked.
 */
#include "sdk/ads/AdOverlay.h"

#include <algorithm>
#include <cmath>

#include "engine/core/SceneObject.h"
#include "engine/ui/Widgets.h"

namespace sky::sdk {

namespace {
/// Ad panels are laid out in the density-independent points of a landscape phone, the unit the
/// standard banner size is given in.
constexpr vec2 kAdCanvasResolution{640.0f, 360.0f};
constexpr vec2 kCloseButtonSize{40.0f, 40.0f};  ///< points
constexpr float kCloseButtonMargin = 8.0f;      ///< points from the top-right corner
constexpr Color kWaitingClose{0.55f, 0.55f, 0.55f, 1.0f};
constexpr Color kReadyClose{0.9f, 0.9f, 0.9f, 1.0f};

// With both anchors on one point, size is the rect's own extent; with anchors {0,0} and {1,1} the
// rect follows its parent, and a zero size then fills it exactly.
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

/// A canvas of its own: the root holds only the canvas, so that its widgets (children) are what
/// pointer hit-testing finds.
SceneObject* AddCanvas(Scene& scene, const char* name, int sortOrder) {
  SceneObject* root = scene.CreateObject(name);
  auto* canvas = root->AddComponent<Canvas>();
  canvas->referenceResolution = kAdCanvasResolution;
  canvas->sortOrder = sortOrder;
  return root;
}

// Rounds up, so 4.2 s reads "5" and the last second reads "1" rather than "0" while the button is
// still locked.
std::string CountdownText(double secondsLeft) { return std::to_string(static_cast<int>(std::ceil(secondsLeft))); }
}  // namespace

SceneObject* AdOverlay::OpenFullScreen(AdFormat format, const std::string& unitId, float closeDelaySeconds,
                                       std::function<void()> onClose) {
  SceneObject* root = AddCanvas(scene_, format == AdFormat::Rewarded ? "RewardedAd" : "InterstitialAd", kFullScreenSortOrder);
  // The backdrop covers the screen: a finger anywhere lands on the ad, not on the game.
  SceneObject* panel = scene_.CreateObject("Panel", &root->transform());
  AddRect(*panel, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  panel->AddComponent<Image>()->color = Color{0.05f, 0.05f, 0.08f, 1.0f};
  AddLabel(scene_, *panel, std::string(format == AdFormat::Rewarded ? "Rewarded ad" : "Ad") + " - " + unitId, 28.0f);

  SceneObject* close = scene_.CreateObject("Close", &panel->transform());
  // Anchor and pivot share the top-right corner, so the negative offset moves the button inwards:
  // on a 640x360 canvas it spans x 592 to 632 and y 312 to 352.
  AddRect(*close, {1, 1}, {1, 1}, {1, 1}, {-kCloseButtonMargin, -kCloseButtonMargin}, kCloseButtonSize);
  auto* image = close->AddComponent<Image>();
  auto* button = close->AddComponent<Button>();
  Ref<SceneObject> rootRef = root;
  // The listener holds a Ref, so a root that has gone is noticed. It also captures this, so the
  // overlay must outlive any click. Destroy comes before onClose, so the panel is already marked
  // as going when the callback runs.
  button->AddListener([this, rootRef, onClose = std::move(onClose)] {
    SceneObject* open = rootRef.get();
    if (!open || open->isDestroying()) return;  // a second click in the same frame
    scene_.Destroy(open);
    if (onClose) onClose();
  });
  Text* label = AddLabel(scene_, *close, "X", 24.0f);
  label->color = Color{0.0f, 0.0f, 0.0f, 1.0f};

  // A negative, infinite or NaN delay becomes 0, which leaves the button usable at once; an
  // infinite one would otherwise never run out.
  const double delay = std::isfinite(closeDelaySeconds) ? std::max(0.0f, closeDelaySeconds) : 0.0;
  if (delay > 0.0) {
    button->interactable = false;
    image->color = kWaitingClose;
    label->text = CountdownText(delay);
    // The deadline is an absolute time, so frame length adds no drift: opened at 12.0 with a delay
    // of 5, the panel is closable at 17.0.
    countdowns_.push_back({root, button, label, scene_.time().unscaledTime + delay});
  } else {
    image->color = kReadyClose;
  }
  return root;
}

SceneObject* AdOverlay::OpenBanner(const std::string& unitId, AdSize size, AdPosition position,
                                   std::function<void()> onClick) {
  SceneObject* root = AddCanvas(scene_, "BannerAd", kBannerSortOrder);
  SceneObject* banner = scene_.CreateObject("Banner", &root->transform());
  // One value serves as vertical anchor and pivot: 1 sets the banner's top edge against the top of
  // the canvas, 0 its bottom edge against the bottom.
  const float edge = position == AdPosition::Top ? 1.0f : 0.0f;
  AddRect(*banner, {0.5f, edge}, {0.5f, edge}, {0.5f, edge}, {0, 0},
          {static_cast<float>(size.width), static_cast<float>(size.height)});
  banner->AddComponent<Image>()->color = Color{1.0f, 1.0f, 1.0f, 1.0f};
  banner->AddComponent<Button>()->AddListener(std::move(onClick));
  AddLabel(scene_, *banner, "Ad - " + unitId, 14.0f)->color = Color{0.0f, 0.0f, 0.0f, 1.0f};
  return root;
}

void AdOverlay::Tick() {
  const double now = scene_.time().unscaledTime;
  // Returning true drops the entry, either because a widget is gone or because the button has been
  // unlocked.
  std::erase_if(countdowns_, [now](const Countdown& c) {
    SceneObject* root = c.root.get();
    Button* close = c.close.get();
    Text* label = c.label.get();
    if (!root || root->isDestroying() || !close || !label) return true;
    const double left = c.closableAt - now;
    // With a deadline of 17.0, a tick at 14.5 leaves 2.5 and shows "3"; a tick at exactly 17.0
    // leaves 0 and unlocks.
    if (left > 0.0) {
      label->text = CountdownText(left);
      return false;
    }
    close->interactable = true;
    label->text = "X";
    if (auto* image = close->object().GetComponent<Image>()) image->color = kReadyClose;
    return true;
  });
}

// A root without an entry gives 0, whether its delay has run out or it never had one. The clamp
// covers a deadline that has passed before the next Tick.
double AdOverlay::CloseCountdown(const SceneObject* root) const {
  for (const Countdown& c : countdowns_)
    if (c.root.get() == root) return std::max(0.0, c.closableAt - scene_.time().unscaledTime);
  return 0.0;
}

}  // namespace sky::sdk
