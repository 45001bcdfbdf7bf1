#pragma once
// The spine of a run, on the player's character: owns the current level, respawns the character
// after a fall or a hazard, raises the level at the marker of a higher level (saving the run
// above level 2), and hands over to the finish flow at the end of the course.
#include "engine/core/Component.h"
#include "engine/ui/Widgets.h"

namespace game {

class EndGameUI;
class FireBaseSetup;
class LevelEnd;
class Respawn;
class Timer;

class PlayerLevelBehaviour : public sky::Component {
 public:
  sky::Ref<EndGameUI> endGameUI;          ///< the finish flow
  sky::Ref<sky::Text> testLevelPanel;     ///< shows "Level " and the current level
  sky::Ref<Timer> timer;                  ///< the run clock; its run time is saved with the level
  sky::Ref<Respawn> respawn;              ///< spawn points and respawn
  sky::Ref<FireBaseSetup> fireBaseSetup;  ///< the scene's analytics set-up (level events go through its static operation)
  int levelPlayer = 0;                    ///< the current level, 0 to N-1
  bool isRespawnStart = true;             ///< false only while a fall respawn runs
  bool showOnceCanvas = true;             ///< true while the finish may still be triggered in this run

  void FixedUpdate() override;
  void OnTriggerEnter(sky::Collider& other) override;
  void OnCapsuleHit(const sky::CapsuleHit& hit) override;

  /// The level becomes the argument and the character goes to its spawn point (not as a death);
  /// level text and analytics are not touched.
  void SetLevelPlayer(int levelPlayerSet);
  /// As SetLevelPlayer, and the level text shows the level (with its level event).
  void RestartGameSettings(int levelPlayerSet);
  /// A new run: the finish may trigger again, level 0 on spawn point 0, level text 0.
  void ResetPlayerLevel();
  /// "Level " and the number on the level text, then the level event.
  void SetUICurrentLevel(int currentLevelPlayer);
  /// One level on for the skip button: the new level, or -1 on the last level.
  int UpdateSkippedLevel();

  /// True when `level` has a spawn point (no error is logged).
  bool IsLevelOnCourse(int level) const;

  static void Register();

 private:
  void UpdateLevel(LevelEnd& levelEnd);
  bool IsLastLevel(const LevelEnd& levelEnd, const Respawn& spawns) const;
  void ResetPlayerPositionAfterWin();
  void ReachEndOfCourse();
  /// The run's level and time into the saved progress (no flush).
  void SaveRun();
  /// True when `level` has a spawn point; otherwise logs the scene error once, naming `field`.
  bool IsValidLevel(int level, const char* field);
  void RespawnAt(int level, bool isDead);
};

}  // namespace game
