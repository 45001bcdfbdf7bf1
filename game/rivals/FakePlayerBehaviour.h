#pragma once
// A rival runner's locomotion controller: the player's controller under the runners' name,
// same fields, defaults, states, steps, handlers and lock-on operations, except that its
// start-up leaves the capsule's slope limit as the scene gives it. Being of another class than
// SamplePlayerAnimationController, it never receives lock-on candidates.
#include "game/character/LocomotionController.h"

namespace game {

class FakePlayerBehaviour : public LocomotionController {
 public:
  using AnimationState = game::AnimationState;
  using GaitState = game::GaitState;

  FakePlayerBehaviour();

  static void Register();
};

}  // namespace game
