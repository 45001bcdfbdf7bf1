#pragma once
// Spins its object about the local y axis at a constant angular speed, one increment per fixed
// physics step. Used for turntable platforms: with a trigger volume on its object it carries the
// player the way a moving platform does, so the character turns with the table.
#include "engine/core/Component.h"

namespace game {

class RotateObjectY : public sky::Component {
 public:
  float rotationSpeed = 15.0f;  ///< degrees/s about the local y axis; negative turns the other way

  void FixedUpdate() override;
  void OnDisable() override;
  void OnTriggerEnter(sky::Collider& other) override;
  void OnTriggerExit(sky::Collider& other) override;

  static void Register();
};

}  // namespace game
