#pragma once
// Test-only stand-in for the player's locomotion: each frame it moves its object's capsule by a
// scripted horizontal velocity and by its own fall under gravity, so that a scripted simulator
// run walks over level markers and falls off the course. The script sets `velocity`.
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace skytest {

class ScriptedMover : public sky::Component {
 public:
  sky::vec3 velocity{0.0f};  ///< units/s: horizontal walk (y ignored)
  float gravity = -9.81f;    ///< units/s²
  float _fallSpeed = 0.0f;   ///< units/s: current vertical speed

  void Update() override;

  static void Register();
};

}  // namespace skytest
