#pragma once
// Spins its object about the local y axis at a constant angular speed, one increment per fixed
// physics step.
#include "engine/core/Component.h"

namespace game {

class RotateObject : public sky::Component {
 public:
  float rotationSpeed = 100.0f;  ///< degrees/s about the local y axis; negative turns the other way

  void FixedUpdate() override;

  static void Register();
};

}  // namespace game
