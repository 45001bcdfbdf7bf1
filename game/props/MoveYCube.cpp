/*
 * Slides an object along local y, passing the coordinate and the stored direction through
 * AxisTravelStep once per fixed step; local x and z are written back as read.
 */
#include "game/props/MoveYCube.h"

#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/scene/Registry.h"
#include "game/props/AxisTravel.h"

namespace game {

void MoveYCube::FixedUpdate() {
  // Scaling by the fixed step keeps the speed in units per second: 0.5 over a step of 0.02 s moves
  // 0.01 units.
  const float step = speed * time().fixedDeltaTime;
  sky::vec3 p = transform().localPosition();
  p.y = AxisTravelStep(p.y, step, minY, maxY, movingRight);
  transform().SetLocalPosition(p);
}

void MoveYCube::Register() {
  sky::Registry::Instance()
      .Type<MoveYCube>("MoveYCube")
      .Field("speed", &MoveYCube::speed, "units/s of travel")
      .Field("minY", &MoveYCube::minY, "local y where travel toward +y turns back: the UPPER end of the travel")
      .Field("maxY", &MoveYCube::maxY, "local y below which travel toward −y turns forward: the LOWER end")
      .State("movingRight", &MoveYCube::movingRight, "current direction: true toward +y");
}

}  // namespace game
