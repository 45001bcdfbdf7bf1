#include "engine/physics/Collider.h"

#include "engine/core/SceneObject.h"
#include "engine/physics/PhysicsWorld.h"

namespace sky {

Collider::~Collider() {
  // A scene deleted as a whole: leave without sending anything to objects going with it.
  if (world_) world_->Unregister(*this, false);
}

void Collider::OnEnable() { PhysicsWorld::Of(scene()).Register(*this); }

void Collider::OnDisable() {
  if (world_) world_->Unregister(*this, true);
}

Collider::Fields Collider::CurrentFields() const {
  return {center, Dimensions(), isTrigger && !IsController(), object().layer(), collisionMask.bits};
}

}  // namespace sky
