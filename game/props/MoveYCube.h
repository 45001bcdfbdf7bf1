#pragma once
// A platform that slides back and forth along its local y axis (relative to its parent) at a
// constant speed between two turning points, on the fixed physics step. It carries nothing.
#include "engine/core/Component.h"

namespace game {

class MoveYCube : public sky::Component {
 public:
  float speed = 0.5f;       ///< units/s of travel
  float minY = 0.0f;        ///< local y where travel toward +y turns back: the UPPER end of the travel
  float maxY = 0.0f;        ///< local y below which travel toward −y turns forward: the LOWER end
  bool movingRight = true;  ///< current direction: true toward +y

  void FixedUpdate() override;

  static void Register();
};

}  // namespace game
