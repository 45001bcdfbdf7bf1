/*
 * Keeps the character's current level and respawns it there. Physics callbacks handle falls,
 * hazards and level-end markers, while the public operations skip, set, restart or reset the
 * level. Most paths check the level against the spawn points before storing it in levelPlayer, and
 * placement goes through RespawnAt. Reaching or skipping to level 3 or higher also saves the level
 * and the run time.
 */
#include "game/run/PlayerLevelBehaviour.h"

#include <string>

#include "engine/core/SceneObject.h"
#include "engine/physics/CapsuleController.h"
#include "engine/physics/Collider.h"
#include "engine/scene/Registry.h"
#include "engine/scene/Codecs.h"
#include "game/common/GameTrace.h"
#include "game/common/Prefs.h"
#include "game/common/SceneErrors.h"
#include "game/finish/EndGameUI.h"
#include "game/run/LevelEnd.h"
#include "game/run/Respawn.h"
#include "game/run/StartGameLogic.h"
#include "game/run/Timer.h"
#include "game/services/FireBaseSetup.h"

namespace game {

namespace {
constexpr const char* kType = "PlayerLevelBehaviour";
constexpr float kFallHeight = -10.0f;  ///< world height below which the character has fallen off
// Reaching level 2 saves nothing; level 3 is the first that does.
constexpr int kLastUnsavedLevel = 2;   ///< runs are saved from the level after this one
constexpr const char* kHazardTag = "Enemy";
constexpr const char* kLevelEndTag = "LevelEnd";
}  // namespace

// A fall sends the character back to the current level's spawn point as a death. A height of
// exactly -10 does not count yet. The flag is down while RespawnAt runs, so a nested call cannot
// start a second respawn.
void PlayerLevelBehaviour::FixedUpdate() {
  if (transform().position().y < kFallHeight && isRespawnStart) {
    isRespawnStart = false;
    TraceGame("respawned", {{"cause", "fell"}, {"level", levelPlayer}});
    RespawnAt(levelPlayer, true);
    isRespawnStart = true;
  }
}

// A hazard costs no level: the character returns to the current level's spawn point, marked as a
// death.
void PlayerLevelBehaviour::OnTriggerEnter(sky::Collider& other) {
  if (!other.object().CompareTag(kHazardTag)) return;
  TraceGame("respawned", {{"cause", "hazard"}, {"hazard", sky::WriteObjectRef(&other.object())}, {"level", levelPlayer}});
  RespawnAt(levelPlayer, true);
}

// Sorts a marker into finish or level change. With 5 spawn points, a marker for level 4 ends the
// course and markers 1 to 3 go to UpdateLevel, which also reports numbers of 5 and above.
void PlayerLevelBehaviour::OnCapsuleHit(const sky::CapsuleHit& hit) {
  if (!hit.collider) return;
  sky::SceneObject& hitObject = hit.collider->object();
  if (!hitObject.CompareTag(kLevelEndTag)) return;
  LevelEnd* marker = hitObject.GetComponent<LevelEnd>();
  if (!marker) return;  // a "LevelEnd" object without its marker changes nothing
  Respawn* spawns = Require(*this, kType, respawn, "respawn");
  if (!spawns) return;
  if (IsLastLevel(*marker, *spawns))
    ReachEndOfCourse();
  else
    UpdateLevel(*marker);
}

// Levels count from 0, so with 5 spawn points the last is level 4: 5 == 4 + 1.
bool PlayerLevelBehaviour::IsLastLevel(const LevelEnd& levelEnd, const Respawn& spawns) const {
  return spawns.GetSpawnPointsAmount() == levelEnd.level + 1;
}

void PlayerLevelBehaviour::ReachEndOfCourse() {
  // The character may touch the marker again after the finish has opened, so only the first
  // contact counts until ResetPlayerLevel sets the flag again.
  if (!showOnceCanvas) return;
  EndGameUI* finish = Require(*this, kType, endGameUI, "endGameUI");
  if (!finish) return;
  // A blank stored name counts as none: a name made only of spaces is never uploaded.
  const std::string name = Prefs(*this).GetString(EndGameUI::PlayerName, "");
  TraceGame("end of course", {{"level", levelPlayer}});
  if (EndGameUI::IsBlankName(name))
    finish->ShowPlayerInputPanel();
  else
    finish->SpawnEndGameCanvas();
  // Cleared only once the finish flow was found and started, so a missing reference does not use
  // up the run's finish.
  showOnceCanvas = false;
}

// Levels only go up here, and may jump: touching marker 3 on level 1 gives level 3. All checks
// come before the change, so a refused marker leaves the level, label and saved run as they were.
void PlayerLevelBehaviour::UpdateLevel(LevelEnd& levelEnd) {
  if (levelEnd.level <= levelPlayer) return;  // an earlier or the same level's marker again
  Respawn* spawns = Require(*this, kType, respawn, "respawn");
  if (!spawns) return;
  if (levelEnd.level >= spawns->GetSpawnPointsAmount()) {
    ReportSceneError(levelEnd, "LevelEnd", "level",
                     "level " + std::to_string(levelEnd.level) + " has no spawn point (the course has " +
                         std::to_string(spawns->GetSpawnPointsAmount()) + ")");
    return;
  }
  // SaveRun uses the timer without a check, so it is tested here, before the level changes.
  if (levelEnd.level > kLastUnsavedLevel && !Require(*this, kType, timer, "timer")) return;
  // The character is not moved: it carries on from where it touched the marker.
  levelPlayer = levelEnd.level;
  TraceGame("level reached", {{"level", levelPlayer}, {"marker", sky::WriteObjectRef(&levelEnd.object())}});
  SetUICurrentLevel(levelPlayer);
  if (levelPlayer > kLastUnsavedLevel) {
    SaveRun();
    Prefs(*this).Flush();
  }
}

// Moves on one level and returns the new one, or -1 if nothing changed. With 5 spawn points, level
// 3 becomes 4, while on level 4 the next would be 5 and the skip is refused.
int PlayerLevelBehaviour::UpdateSkippedLevel() {
  if (!IsValidLevel(levelPlayer, "levelPlayer")) return -1;
  const int next = levelPlayer + 1;
  // `respawn` can be used directly because IsValidLevel has just found it.
  if (next == respawn->GetSpawnPointsAmount()) {
    TraceGame("skip refused", {{"level", levelPlayer}, {"reason", "already on the last level"}});
    return -1;
  }
  if (next > kLastUnsavedLevel && !Require(*this, kType, timer, "timer")) return -1;
  levelPlayer = next;
  TraceGame("skipped", {{"level", levelPlayer}});
  SetUICurrentLevel(next);
  if (levelPlayer > kLastUnsavedLevel) SaveRun();  // durable with the next flush of any key
  FireBaseSetup::LogCurrentLevel(levelPlayer);
  RespawnAt(levelPlayer, false);
  return levelPlayer;
}

// Callers must have checked the timer first. Level and time are set together so that they describe
// the same moment of the run; writing them out is left to the caller.
void PlayerLevelBehaviour::SaveRun() {
  sky::PrefsStore& prefs = Prefs(*this);
  prefs.SetInt(StartGameLogic::LevelPreviousGame, levelPlayer);
  prefs.SetFloat(StartGameLogic::TimePreviousGame, timer->currentTime);
}

// Unlike RestartGameSettings, it neither changes the level text nor sends the level event.
void PlayerLevelBehaviour::SetLevelPlayer(int levelPlayerSet) {
  if (!IsValidLevel(levelPlayerSet, "levelPlayer")) return;
  levelPlayer = levelPlayerSet;
  RespawnAt(levelPlayer, false);
}

void PlayerLevelBehaviour::RestartGameSettings(int levelPlayerSet) {
  if (!IsValidLevel(levelPlayerSet, "levelPlayer")) return;
  levelPlayer = levelPlayerSet;
  SetUICurrentLevel(levelPlayer);
  RespawnAt(levelPlayer, false);
}

// Besides going back to level 0, this is the one operation here that allows the finish to be
// triggered again.
void PlayerLevelBehaviour::ResetPlayerLevel() {
  // Level 0 fails only when there are no spawn points, so the report names `respawn` rather than
  // the level.
  if (!IsValidLevel(0, "respawn")) return;
  showOnceCanvas = true;
  levelPlayer = 0;
  RespawnAt(0, false);
  SetUICurrentLevel(0);
}

void PlayerLevelBehaviour::SetUICurrentLevel(int currentLevelPlayer) {
  // The text is display only: without it the level event still goes out.
  if (sky::Text* text = Require(*this, kType, testLevelPanel, "testLevelPanel"))
    text->SetText("Level " + std::to_string(currentLevelPlayer));
  FireBaseSetup::LogCurrentLevel(currentLevelPlayer);
}

// Returns the character to the current level's spawn point, not as a death; the level and the
// finish flag stay unchanged.
void PlayerLevelBehaviour::ResetPlayerPositionAfterWin() { RespawnAt(levelPlayer, false); }

// The quiet counterpart of IsValidLevel: it only answers, and a missing `respawn` gives false
// without a report.
bool PlayerLevelBehaviour::IsLevelOnCourse(int level) const {
  const Respawn* spawns = respawn.get();
  return spawns && level >= 0 && level < spawns->GetSpawnPointsAmount();
}

// Accepts 0 to count - 1, so 0 to 4 for 5 spawn points. `field` is the name the report gives for a
// level outside that range.
bool PlayerLevelBehaviour::IsValidLevel(int level, const char* field) {
  Respawn* spawns = Require(*this, kType, respawn, "respawn");
  if (!spawns) return false;
  const int count = spawns->GetSpawnPointsAmount();
  if (level >= 0 && level < count) return true;
  ReportSceneError(*this, kType, field,
                   "level " + std::to_string(level) + " has no spawn point (levels 0 to " + std::to_string(count - 1) + ")");
  return false;
}

// Without `respawn` the character stays where it is. `isDead` is true only for falls and hazards;
// skips, restarts and resets pass false.
void PlayerLevelBehaviour::RespawnAt(int level, bool isDead) {
  if (Respawn* spawns = Require(*this, kType, respawn, "respawn")) spawns->RespawnPlayerOnLevel(level, object(), isDead);
}

void PlayerLevelBehaviour::Register() {
  sky::Registry::Instance()
      .Type<PlayerLevelBehaviour>(kType)
      .Needs("endGameUI", &PlayerLevelBehaviour::endGameUI, "the finish flow")
      .Needs("testLevelPanel", &PlayerLevelBehaviour::testLevelPanel, "shows \"Level \" and the current level")
      .Needs("timer", &PlayerLevelBehaviour::timer, "the run clock; its run time is saved with the level")
      .Needs("respawn", &PlayerLevelBehaviour::respawn, "spawn points and respawn")
      .Field("fireBaseSetup", &PlayerLevelBehaviour::fireBaseSetup, "the scene's analytics set-up (level events go through its static operation)")
      .Field("levelPlayer", &PlayerLevelBehaviour::levelPlayer, "the current level, 0 to N-1")
      .State("isRespawnStart", &PlayerLevelBehaviour::isRespawnStart, "false only while a fall respawn runs")
      .State("showOnceCanvas", &PlayerLevelBehaviour::showOnceCanvas, "true while the finish may still be triggered in this run")
      .Op("SetLevelPlayer", &PlayerLevelBehaviour::SetLevelPlayer)
      .Op("RestartGameSettings", &PlayerLevelBehaviour::RestartGameSettings)
      .Op("ResetPlayerLevel", &PlayerLevelBehaviour::ResetPlayerLevel)
      .Op("SetUICurrentLevel", &PlayerLevelBehaviour::SetUICurrentLevel)
      .Op("UpdateSkippedLevel", &PlayerLevelBehaviour::UpdateSkippedLevel);
}

}  // namespace game
