#pragma once
// The player's best run raced as a ghost. Every frame it samples the player's runner (world pose
// and the figure's animator inputs) against the run clock; when the store's best time changes to
// the time this run just finished with, the run's samples become the ghost and are kept in a
// file beside the saved progress ("<prefs stem>.best-ghost.json"). The ghost is this object: it
// takes the pose the best run had at the player's current run time and poses its own figure
// (a ProceduralCharacter, drawn in its translucent ghostColor) from the recorded inputs. It has
// no collider and touches nothing, so it can never collide with the player or change the run.
#include <filesystem>

#include "engine/anim/GhostTrack.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"

namespace sky {
class ProceduralCharacter;
}

namespace game {

class Timer;

class GhostRunner : public sky::Component {
 public:
  sky::Ref<sky::SceneObject> runner;             ///< the player's runner, whose runs are sampled
  sky::Ref<Timer> timer;                         ///< the run clock both runs are timed by
  sky::Ref<sky::ProceduralCharacter> figure;     ///< the ghost's figure, on a child (hidden while there is no ghost)
  bool showGhost = true;                         ///< the pause panel's switch

  void Start() override;
  void LateUpdate() override;

  /// The pause panel's switch.
  void ToggleGhost() { showGhost = !showGhost; }
  const sky::GhostTrack& ghost() const { return ghost_; }
  /// Beside the preferences file.
  static std::filesystem::path GhostPath(const std::filesystem::path& prefsFile);

  static void Register();

 private:
  void Sample(float runTime);
  void TakeBestRun(float bestTime);
  void Show(float runTime);

  sky::GhostTrack live_;   ///< this run so far
  sky::GhostTrack ghost_;  ///< the best run
  std::filesystem::path file_;
  float lastBest_ = -1.0f;
  bool sampledOnce_ = false;
  float lastSampled_ = 0.0f;
};

}  // namespace game
