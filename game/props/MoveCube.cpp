#include "game/props/MoveCube.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/scene/Registry.h"

namespace game {

void MoveCube::Start() { startZ = transform().position().z; }

void MoveCube::FixedUpdate() {
  const float step = speed * time().fixedDeltaTime;
  const sky::vec3 p = transform().position();
  float z = p.z;
  // Unlike the local-axis platforms this one stops exactly on each end in the step that reaches it.
  if (movingRight) {
    z = z + step;
    if (z >= startZ + distance) {
      z = startZ + distance;
      movingRight = false;
    }
  } else {
    z = z - step;
    if (z <= startZ - distance) {
      z = startZ - distance;
      movingRight = true;
    }
  }
  transform().SetPosition({p.x, p.y, z});
}

void MoveCube::OnDisable() {
  // A hidden platform would hide its rider with it; let the character go first.
  if (!object().activeInHierarchy()) carry_.ReleaseAll(*this);
}

void MoveCube::OnTriggerEnter(sky::Collider& other) { carry_.Enter(*this, other.object()); }

void MoveCube::OnTriggerExit(sky::Collider& other) { carry_.Exit(*this, other.object()); }

void MoveCube::Register() {
  sky::Registry::Instance()
      .Type<MoveCube>("MoveCube")
      .Field("speed", &MoveCube::speed, "units/s of travel")
      .Field("distance", &MoveCube::distance, "units: half the travel, which runs from startZ − distance to startZ + distance")
      .State("startZ", &MoveCube::startZ, "world z of the object when the component started")
      .State("movingRight", &MoveCube::movingRight, "current direction: true toward +z");
}

}  // namespace game
