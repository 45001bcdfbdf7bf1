#pragma once
// What a capsule controller's move ran into, as its object's components hear it
// (Component::OnCapsuleHit).
#include "engine/core/Math.h"

namespace sky {

class Collider;
class CapsuleController;

struct CapsuleHit {
  CapsuleController* controller = nullptr;  ///< the capsule that moved
  Collider* collider = nullptr;             ///< what it ran into (another capsule is a collider too)
  vec3 point{0.0f};          ///< on the other collider's surface
  vec3 normal{0.0f};         ///< unit, from the other collider toward the capsule
  vec3 moveDirection{0.0f};  ///< unit direction the capsule was going when it met it
  float moveLength = 0.0f;   ///< units travelled in this move before the contact
};

}  // namespace sky
