/*
 * Slides an object along local z on the fixed step, with AxisTravelStep deciding both the new
 * coordinate and when movingRight flips.
 */
#include "game/props/MoveZCube.h"

#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/scene/Registry.h"
#include "game/props/AxisTravel.h"

namespace game {

void MoveZCube::FixedUpdate() {
  const float step = speed * time().fixedDeltaTime;
  sky::vec3 p = transform().localPosition();
  // With minZ 2, maxZ 0 and a step of 0.5, z runs 1.8, 2.3, 1.8: the overshoot is kept and the
  // following step heads back.
  p.z = AxisTravelStep(p.z, step, minZ, maxZ, movingRight);
  transform().SetLocalPosition(p);
}

void MoveZCube::Register() {
  sky::Registry::Instance()
      .Type<MoveZCube>("MoveZCube")
      .Field("speed", &MoveZCube::speed, "units/s of travel")
      .Field("minZ", &MoveZCube::minZ, "local z where travel toward +z turns back: the UPPER end of the travel")
      .Field("maxZ", &MoveZCube::maxZ, "local z below which travel toward −z turns forward: the LOWER end")
      .State("movingRight", &MoveZCube::movingRight, "current direction: true toward +z");
}

}  // namespace game
