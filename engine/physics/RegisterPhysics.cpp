/*
 * Each component type describes itself in its own static Register; this calls the four in turn,
 * and ScriptedMover is not among them.
 */
#include "engine/physics/RegisterPhysics.h"

#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/CapsuleController.h"
#include "engine/physics/SphereCollider.h"

namespace sky {

void RegisterPhysicsTypes() {
  BoxCollider::Register();
  SphereCollider::Register();
  CapsuleCollider::Register();
  CapsuleController::Register();
}

}  // namespace sky
