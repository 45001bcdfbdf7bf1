#include "game/props/MoveYCube.h"

#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/scene/Registry.h"
#include "game/props/AxisTravel.h"

namespace game {

void MoveYCube::FixedUpdate() {
  const float step = speed * time().fixedDeltaTime;
  sky::vec3 p = transform().localPosition();
  p.y = AxisTravelStep(p.y, step, minY, maxY, movingRight);
  transform().SetLocalPosition(p);
}

void MoveYCube::Register() {
  sky::Registry::Instance()
      .Type<MoveYCube>("MoveYCube")
      .Field("speed", &MoveYCube::speed)
      .Field("minY", &MoveYCube::minY)
      .Field("maxY", &MoveYCube::maxY)
      .State("movingRight", &MoveYCube::movingRight);
}

}  // namespace game
