/*
 * Moves the capsule on the same object once per Update, carrying vertical speed between frames in
 * _fallSpeed.
 */
#include "engine/physics/ScriptedMover.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/physics/CapsuleController.h"
#include "engine/scene/Registry.h"

namespace sky {

namespace {
constexpr float kStickDown = -1.0f;  ///< units/s: keeps a grounded capsule pressed on what it stands on
}  // namespace

void ScriptedMover::Update() {
  auto* capsule = object().GetComponent<CapsuleController>();
  if (!capsule || !capsule->isActiveAndEnabled()) return;
  const float dt = time().deltaTime;
  // Grounding is read before this frame's Move, and landing discards the built-up speed. Leaving a
  // ledge therefore starts from -1: with dt 0.02 and gravity -9.81, the first airborne frame gives
  // about -1.196.
  _fallSpeed = capsule->isGrounded() ? kStickDown : _fallSpeed + gravity * dt;
  capsule->Move({velocity.x * dt, _fallSpeed * dt, velocity.z * dt});
}

void ScriptedMover::Register() {
  Registry::Instance()
      .Type<ScriptedMover>("ScriptedMover")
      .Field("velocity", &ScriptedMover::velocity, "units/s: horizontal walk (y ignored)")
      .Field("gravity", &ScriptedMover::gravity, "units/s²")
      .State("_fallSpeed", &ScriptedMover::_fallSpeed, "units/s: current vertical speed");
}

}  // namespace sky
