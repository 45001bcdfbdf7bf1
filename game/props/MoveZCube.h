#pragma once
// A platform that slides back and forth along its local z axis (relative to its parent) at a
// constant speed between two turning points, on the fixed physics step. It carries nothing.
#include "engine/core/Component.h"

namespace game {

class MoveZCube : public sky::Component {
 public:
  float speed = 0.5f;       ///< units/s of travel
  float minZ = 0.0f;        ///< local z where travel toward +z turns back: the UPPER end of the travel
  float maxZ = 0.0f;        ///< local z below which travel toward −z turns forward: the LOWER end
  bool movingRight = true;  ///< current direction: true toward +z

  void FixedUpdate() override;

  static void Register();
};

}  // namespace game
