#pragma once
// A platform that slides back and forth along its local x axis (relative to its parent) at a
// constant speed between two turning points, on the fixed physics step. It carries nothing.
#include "engine/core/Component.h"

namespace game {

class MoveXCube : public sky::Component {
 public:
  float speed = 0.5f;       ///< units/s of travel
  float minX = 0.0f;        ///< local x where travel toward +x turns back: the UPPER end of the travel
  float maxX = 0.0f;        ///< local x below which travel toward −x turns forward: the LOWER end
  bool movingRight = true;  ///< current direction: true toward +x

  void FixedUpdate() override;

  static void Register();
};

}  // namespace game
