#pragma once
// A course-checking dummy for level designers: each frame it moves its object's capsule by a
// horizontal velocity that a simulator script sets, plus its own fall under gravity, so that a
// scripted run walks over level markers, runs into hazards and falls off the course without the
// full character rig.
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace sky {

class ScriptedMover : public Component {
 public:
  vec3 velocity{0.0f};  ///< units/s: horizontal walk (y ignored)
  float gravity = -9.81f;    ///< units/s²
  float _fallSpeed = 0.0f;   ///< units/s: current vertical speed

  void Update() override;

  static void Register();  ///< scene type "ScriptedMover"
};

}  // namespace sky
