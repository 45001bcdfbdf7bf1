/*
 * Eases a panel towards a target by a fixed share of the remaining distance each frame, and
 * restores its starting position on disable.
 */
#include "game/wallet/SkinChangeAnimation.h"

#include "engine/core/Transform.h"
#include "engine/scene/Registry.h"

namespace game {

void SkinChangeAnimation::Awake() { initialPosition = transform().localPosition(); }

void SkinChangeAnimation::Update() {
  const sky::vec3 current = transform().localPosition();
  // From 0 towards 100 the positions run 10, 19, 27.1 and so on, with ever smaller steps and no
  // finished state.
  transform().SetLocalPosition(current + (finalPosition - current) * kStepFraction);
}

void SkinChangeAnimation::OnDisable() { transform().SetLocalPosition(initialPosition); }

void SkinChangeAnimation::Register() {
  sky::Registry::Instance()
      .Type<SkinChangeAnimation>("SkinChangeAnimation")
      .Field("finalPosition", &SkinChangeAnimation::finalPosition, "local position the panel slides towards")
      .State("initialPosition", &SkinChangeAnimation::initialPosition, "local position at creation");
}

}  // namespace game
