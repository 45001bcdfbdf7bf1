/*
 * Walks a runner along a list of checkpoints in a straight line, pausing at each one it reaches.
 * Update moves it while isMoving is set; on arrival a routine clears the flag, waits a random
 * time, then advances the index and sets the flag again. After the last checkpoint the flag stays
 * false. The index and the flag are the whole state of the route.
 */
#include "game/rivals/AIInputReader.h"

#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/physics/CapsuleController.h"
#include "engine/scene/Registry.h"
#include "game/common/SceneErrors.h"

namespace game {

namespace {
constexpr const char* kType = "AIInputReader";
}

// An empty route leaves isMoving as the scene set it; any other route starts moving even if the
// scene said false.
void AIInputReader::Start() {
  characterController = object().GetComponent<sky::CapsuleController>();
  if (!checkpoints.empty()) isMoving = true;
}

void AIInputReader::Update() {
  if (isMoving) MoveTowardsCheckpoint();
}

// Takes one step per call and does not look at isMoving, so a direct call moves the runner even
// during a pause.
void AIInputReader::MoveTowardsCheckpoint() {
  // A route that does not name a checkpoint here leaves the runner where it is.
  if (currentCheckpointIndex < 0 || currentCheckpointIndex >= static_cast<int>(checkpoints.size())) {
    ReportSceneError(*this, kType, "currentCheckpointIndex",
                     "index " + std::to_string(currentCheckpointIndex) + " is outside checkpoints (" +
                         std::to_string(checkpoints.size()) + " entries)");
    return;
  }
  sky::Transform* target = Require(*this, kType, checkpoints[currentCheckpointIndex], "checkpoints");
  sky::CapsuleController* capsule = Require(*this, kType, characterController, "characterController");
  if (!target || !capsule) return;

  const sky::vec3 position = transform().position();
  const sky::vec3 toTarget = target->position() - position;
  // With a reachDistance of 0 or more, this check also keeps a zero-length vector away from
  // Normalise below.
  if (sky::math::Length(toTarget) <= reachDistance) {
    StartRoutine(WaitAndMoveToNextCheckpoint());
    return;
  }
  // The step is not shortened near the checkpoint: a fast runner can overshoot and come back.
  capsule->Move(sky::math::Normalise(toTarget) * moveSpeed * time().deltaTime);
}

sky::Routine AIInputReader::WaitAndMoveToNextCheckpoint() {
  // At once, so the travel stops this frame and no second pause starts.
  isMoving = false;
  co_await sky::WaitSeconds{sky::Random::Range(kMinPause, kMaxPause)};
  // With 4 checkpoints, index 2 advances to 3, while index 3 fails the test and the runner stays
  // stopped there.
  if (currentCheckpointIndex < static_cast<int>(checkpoints.size()) - 1) {
    isMoving = true;
    currentCheckpointIndex = currentCheckpointIndex + 1;
  }
}

// Only sets the flag: the index stays, so travel resumes toward the current checkpoint, and the
// advance is left to the pause routine.
void AIInputReader::MoveToNextCheckpoint() {
  if (!checkpoints.empty()) isMoving = true;
}

void AIInputReader::Register() {
  sky::Registry::Instance()
      .Type<AIInputReader>(kType)
      .Needs("checkpoints", &AIInputReader::checkpoints, "the route, in order")
      .Field("currentCheckpointIndex", &AIInputReader::currentCheckpointIndex, "checkpoint being approached; a scene may start later")
      .Field("moveSpeed", &AIInputReader::moveSpeed, "units/s of the straight-line move")
      .Field("reachDistance", &AIInputReader::reachDistance, "units, in three dimensions: a checkpoint this near is reached")
      .Field("isMoving", &AIInputReader::isMoving, "travelling (false while pausing and after the last checkpoint)")
      .State("characterController", &AIInputReader::characterController, "the runner's own capsule, found at start-up")
      .Op("MoveToNextCheckpoint", &AIInputReader::MoveToNextCheckpoint)
      .Op("MoveTowardsCheckpoint", &AIInputReader::MoveTowardsCheckpoint);
}

}  // namespace game
