#pragma once
// Spins its object about the local z axis at a constant angular speed, one increment per fixed
// physics step.
#include "engine/core/Component.h"

namespace game {

class RotateObjectZ : public sky::Component {
 public:
  float rotationSpeed = 100.0f;  ///< degrees/s about the local z axis; negative turns the other way

  void FixedUpdate() override;

  static void Register();
};

}  // namespace game
