/*
 * Slides an object along local x: each fixed step reads the local position, lets AxisTravelStep
 * change x and the direction, and writes the result back.
 */
#include "game/props/MoveXCube.h"

#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/scene/Registry.h"
#include "game/props/AxisTravel.h"

namespace game {

void MoveXCube::FixedUpdate() {
  const float step = speed * time().fixedDeltaTime;
  sky::vec3 p = transform().localPosition();
  // minX serves as turnBackAt, so it must be the larger of the two; movingRight goes in by
  // reference and keeps the direction for the next step.
  p.x = AxisTravelStep(p.x, step, minX, maxX, movingRight);
  transform().SetLocalPosition(p);
}

void MoveXCube::Register() {
  sky::Registry::Instance()
      .Type<MoveXCube>("MoveXCube")
      .Field("speed", &MoveXCube::speed, "units/s of travel")
      .Field("minX", &MoveXCube::minX, "local x where travel toward +x turns back: the UPPER end of the travel")
      .Field("maxX", &MoveXCube::maxX, "local x below which travel toward −x turns forward: the LOWER end")
      .State("movingRight", &MoveXCube::movingRight, "current direction: true toward +x");
}

}  // namespace game
