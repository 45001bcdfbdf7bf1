#pragma once
// Spins its object about one of its own axes at a constant angular speed, one increment per
// frame in proportion to the frame's duration.
#include "engine/core/Component.h"

namespace game {

class RotationScript : public sky::Component {
 public:
  enum class RotationAxis : int {
    X = 0,  ///< local (1, 0, 0)
    Y = 1,  ///< local (0, 1, 0)
    Z = 2,  ///< local (0, 0, 1)
  };

  RotationAxis rotationAxis = RotationAxis::Y;  ///< which local axis to turn about
  float rotationSpeed = 50.0f;                  ///< degrees/s; negative turns the other way

  void Update() override;

  static void Register();
};

const char* ToString(RotationScript::RotationAxis axis);

}  // namespace game
