#pragma once
// How the stand-in network's ads look and take the screen: ordinary widgets on canvases of
// their own, above everything of the game. A full-screen ad covers the whole screen, so every
// pointer lands on it, and offers its close control only after a short count-down; a banner is a
// strip on its edge that takes the taps that land on it.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/Scene.h"
#include "sdk/ads/AdTypes.h"

namespace sky {
class Button;
class Text;
}  // namespace sky

namespace sky::sdk {

class AdOverlay {
 public:
  static constexpr int kFullScreenSortOrder = 1000;  ///< above every canvas of the game
  static constexpr int kBannerSortOrder = 999;       ///< above the game and its touch controls (900), under full-screen ads

  explicit AdOverlay(Scene& scene) : scene_(scene) {}

  /// A full-screen panel with the ad's text and a close control that counts down
  /// `closeDelaySeconds` of real time before it can be used; clicking it then removes the panel
  /// and calls onClose. Returns the panel's root (its canvas).
  SceneObject* OpenFullScreen(AdFormat format, const std::string& unitId, float closeDelaySeconds,
                              std::function<void()> onClose);
  /// A banner of `size` points at the top or bottom edge; a tap on it calls onClick. Returns the
  /// root (its canvas).
  SceneObject* OpenBanner(const std::string& unitId, AdSize size, AdPosition position, std::function<void()> onClick);

  /// Runs the count-downs on the scene's real (unscaled) clock; call at every frame start.
  void Tick();
  /// Seconds before the close control of this full-screen panel can be used (0 when it can).
  double CloseCountdown(const SceneObject* root) const;

 private:
  struct Countdown {
    Ref<SceneObject> root;
    Ref<Button> close;
    Ref<Text> label;
    double closableAt;  ///< unscaled scene time
  };

  Scene& scene_;
  std::vector<Countdown> countdowns_;
};

}  // namespace sky::sdk
