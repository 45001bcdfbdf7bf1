#pragma once
// A rival runner's route follower: walks the runner's capsule in straight lines from checkpoint
// to checkpoint, pauses a random 0.5 to 2 seconds of game time at each, and stops for good at the
// last. It never turns the runner and never talks to the runner's locomotion controller.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "engine/core/Transform.h"

namespace sky {
class CapsuleController;
}

namespace game {

class AIInputReader : public sky::Component {
 public:
  std::vector<sky::Ref<sky::Transform>> checkpoints;  ///< the route, in order
  int currentCheckpointIndex = 0;  ///< checkpoint being approached; a scene may start later
  float moveSpeed = 6.0f;          ///< units/s of the straight-line move
  float reachDistance = 0.5f;      ///< units, in three dimensions: a checkpoint this near is reached
  bool isMoving = true;            ///< travelling (false while pausing and after the last checkpoint)
  sky::Ref<sky::CapsuleController> characterController;  ///< the runner's own capsule, found at start-up

  static constexpr float kMinPause = 0.5f;  ///< s of game time
  static constexpr float kMaxPause = 2.0f;  ///< s of game time

  void Start() override;
  void Update() override;

  /// One frame of travel toward the current checkpoint.
  void MoveTowardsCheckpoint();
  /// The pause at a reached checkpoint, then on to the next one (if any).
  sky::Routine WaitAndMoveToNextCheckpoint();
  /// Resumes travel toward the current checkpoint; nothing in the game calls it.
  void MoveToNextCheckpoint();

  static void Register();
};

}  // namespace game
