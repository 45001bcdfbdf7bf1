#pragma once
// The player's locomotion controller. All of its behaviour is the shared LocomotionController;
// the player's own trait is that its start-up lifts the capsule's slope limit to 90 degrees.
// Lock-on targets take only this class as a candidate owner.
#include "game/character/LocomotionController.h"

namespace game {

class SamplePlayerAnimationController : public LocomotionController {
 public:
  SamplePlayerAnimationController();

  static void Register();
};

}  // namespace game
