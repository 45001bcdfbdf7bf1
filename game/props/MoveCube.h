#pragma once
// A platform that slides back and forth along the world z axis, symmetrically around the point
// where it started, on the fixed physics step, and carries the player: while the "Player"
// collider is inside the object's trigger volume, the character's root rides on the platform.
#include "engine/core/Component.h"

namespace game {

class MoveCube : public sky::Component {
 public:
  float speed = 0.5f;       ///< units/s of travel
  float distance = 20.0f;   ///< units: half the travel, which runs from startZ − distance to startZ + distance
  float startZ = 0.0f;      ///< world z of the object when the component started
  bool movingRight = true;  ///< current direction: true toward +z

  void Start() override;
  void FixedUpdate() override;
  void OnDisable() override;
  void OnTriggerEnter(sky::Collider& other) override;
  void OnTriggerExit(sky::Collider& other) override;

  static void Register();
};

}  // namespace game
