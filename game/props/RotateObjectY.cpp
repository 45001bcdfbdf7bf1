/*
 * Turns its object about local y on the fixed step and passes trigger events to carry_, which
 * decides who rides. The turn moves only this transform; a rider follows because it is parented to
 * it.
 */
#include "game/props/RotateObjectY.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "engine/scene/Registry.h"
#include "game/props/LocalTurn.h"

namespace game {

void RotateObjectY::FixedUpdate() {
  TurnAboutLocalAxis(transform(), sky::math::kUp, rotationSpeed * time().fixedDeltaTime);
}

void RotateObjectY::OnDisable() {
  // Disabling the component alone on a visible object keeps the riders; they are released only
  // once the object is inactive in the hierarchy.
  if (!object().activeInHierarchy()) carry_.ReleaseAll(*this);
}

void RotateObjectY::OnTriggerEnter(sky::Collider& other) { carry_.Enter(*this, other.object()); }

void RotateObjectY::OnTriggerExit(sky::Collider& other) { carry_.Exit(*this, other.object()); }

void RotateObjectY::Register() {
  sky::Registry::Instance().Type<RotateObjectY>("RotateObjectY").Field("rotationSpeed", &RotateObjectY::rotationSpeed, "degrees/s about the local y axis; negative turns the other way");
}

}  // namespace game
