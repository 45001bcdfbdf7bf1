/*
 * Offers to continue a saved run and carries out the choice made on the panel. Start copies the
 * saved level and time into members once and shows the panel only if the level is high enough.
 * LoadPreviousGame works from those copies, not from the store, and hands them to the clock and
 * the player. LoadGameAgain resets both and overwrites the saved pair with zeros.
 */
#include "game/run/StartGameLogic.h"

#include <string>

#include "engine/core/SceneObject.h"
#include "engine/scene/Registry.h"
#include "game/common/GameTrace.h"
#include "game/common/Prefs.h"
#include "game/common/SceneErrors.h"
#include "game/run/PlayerLevelBehaviour.h"
#include "game/run/SkipLevelScriptBehaviour.h"
#include "game/run/TimeText.h"
#include "game/run/Timer.h"
#include "game/services/FireBaseSetup.h"

namespace game {

namespace {
constexpr const char* kType = "StartGameLogic";
// The test is strictly greater: a saved level of 2 keeps the panel hidden, 3 shows it.
constexpr int kLastUnsavedLevel = 2;  ///< only runs above this level can be continued
constexpr int kFirstLevel = 0;
}  // namespace

void StartGameLogic::Start() {
  sky::PrefsStore& prefs = Prefs(*this);
  _previousLevel = prefs.GetInt(LevelPreviousGame, 0);
  _previousTime = prefs.GetFloat(TimePreviousGame, 0.0f);
  _firstGame = prefs.GetInt(FirstGame, 0);

  // _firstGame keeps the value read before the mark is written, so it stays 0 for the whole first
  // session.
  if (_firstGame == 0) {
    prefs.SetInt(FirstGame, 1);  // durable with the next flush of any key
    FireBaseSetup::LogCurrentLevel(kFirstLevel);
  }

  const bool canContinue = _previousLevel > kLastUnsavedLevel;
  // The panel is set in both cases, so its state in the scene file does not matter. A missing
  // panel is reported but does not stop the texts below from being filled.
  if (sky::SceneObject* panel = Require(*this, kType, startGamePanel, "startGamePanel")) panel->SetActive(canContinue);
  if (!canContinue) return;
  TraceGame("panel shown", {{"panel", "start"}, {"savedLevel", _previousLevel}, {"savedTime", FormatTime(_previousTime)}});
  // A saved time of 3725.5 s reads "Previous Time: 1:02:05".
  if (sky::Text* t = Require(*this, kType, timePreviousGameText, "timePreviousGameText"))
    t->SetText("Previous Time: " + FormatTime(_previousTime));
  if (sky::Text* t = Require(*this, kType, levelPreviousGame, "levelPreviousGame"))
    t->SetText("Levels Completed: " + std::to_string(_previousLevel));
}

void StartGameLogic::LoadPreviousGame() {
  SkipLevelScriptBehaviour* skip = Require(*this, kType, skipLevelScriptBehaviour, "skipLevelScriptBehaviour");
  sky::SceneObject* panel = Require(*this, kType, startGamePanel, "startGamePanel");
  Timer* clock = Require(*this, kType, timer, "timer");
  PlayerLevelBehaviour* player = Require(*this, kType, playerLevelBehaviour, "playerLevelBehaviour");
  // Nothing has been changed up to here, so a missing reference leaves the panel open and the run
  // untouched.
  if (!skip || !panel || !clock || !player) return;
  // A save from a longer course cannot be continued here; the panel stays for start again.
  if (!player->IsLevelOnCourse(_previousLevel)) {
    ReportSceneError(*this, kType, "_previousLevel",
                     "the saved level " + std::to_string(_previousLevel) + " has no spawn point on this course");
    return;
  }
  TraceGame("continued", {{"level", _previousLevel}, {"runTime", _previousTime}});
  skip->SetButtonTimerInactive();
  panel->SetActive(false);
  // Sets the time and redraws the clock text at once, so the old time is visible before the clock
  // takes its next step.
  clock->SetCurrentTime(_previousTime);
  clock->StartGame();
  // Both calls are needed: this one updates the level text and sends the level event, the next one
  // sets the level and moves the character without touching either.
  player->SetUICurrentLevel(_previousLevel);
  player->SetLevelPlayer(_previousLevel);
}

void StartGameLogic::LoadGameAgain() {
  sky::SceneObject* panel = Require(*this, kType, startGamePanel, "startGamePanel");
  Timer* clock = Require(*this, kType, timer, "timer");
  PlayerLevelBehaviour* player = Require(*this, kType, playerLevelBehaviour, "playerLevelBehaviour");
  if (!panel || !clock || !player) return;
  TraceGame("started again", {{"level", kFirstLevel}});
  panel->SetActive(false);
  clock->StartGame();
  // Only the number is reset; the clock text follows at the next fixed step, which StartGame has
  // allowed by clearing isGameEnd.
  clock->ResetCurrentTime();
  player->ResetPlayerLevel();
  sky::PrefsStore& prefs = Prefs(*this);
  // Level 0 is not above kLastUnsavedLevel, so a launch that reads this value offers no continue.
  // The time is cleared with it because the two are kept as a pair.
  prefs.SetInt(LevelPreviousGame, 0);  // no flush: durable with the next flush of any key
  prefs.SetFloat(TimePreviousGame, 0.0f);
  FireBaseSetup::LogCurrentLevel(kFirstLevel);
}

// The game:: qualifier is essential: without it the name would find this member again and recurse
// without end.
std::string StartGameLogic::FormatTime(float currentTime) const { return game::FormatTime(currentTime); }

void StartGameLogic::Register() {
  sky::Registry::Instance()
      .Type<StartGameLogic>(kType)
      .Needs("timer", &StartGameLogic::timer, "the run clock")
      .Needs("playerLevelBehaviour", &StartGameLogic::playerLevelBehaviour, "level progression on the character")
      .Needs("startGamePanel", &StartGameLogic::startGamePanel, "the panel with the two buttons and texts")
      .Needs("levelPreviousGame", &StartGameLogic::levelPreviousGame, "shows the saved level")
      .Needs("timePreviousGameText", &StartGameLogic::timePreviousGameText, "shows the saved run time")
      .Needs("skipLevelScriptBehaviour", &StartGameLogic::skipLevelScriptBehaviour, "its cool-down restarts on continue")
      .State("_previousLevel", &StartGameLogic::_previousLevel, "\"LevelPreviousGame\" as read at start")
      .State("_previousTime", &StartGameLogic::_previousTime, "s: \"TimePreviousGame\" as read at start")
      .State("_firstGame", &StartGameLogic::_firstGame, "\"FirstGame\" as read at start")
      .Op("LoadPreviousGame", &StartGameLogic::LoadPreviousGame)
      .Op("LoadGameAgain", &StartGameLogic::LoadGameAgain);
}

}  // namespace game
