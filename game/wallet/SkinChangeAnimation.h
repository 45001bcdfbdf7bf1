#pragma once
// Slides a panel of the skin-change display towards a set position while it is shown, and puts
// it back where it was created when it is hidden, so each showing slides in again.
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace game {

class SkinChangeAnimation : public sky::Component {
 public:
  sky::vec3 finalPosition{0.0f};    ///< local position the panel slides towards
  sky::vec3 initialPosition{0.0f};  ///< local position at creation

  /// Part of the remaining distance covered each frame. Per frame, not per second: the approach
  /// is geometric and quicker at higher frame rates, as the display was tuned.
  static constexpr float kStepFraction = 0.1f;

  void Awake() override;
  void Update() override;
  void OnDisable() override;

  static void Register();
};

}  // namespace game
