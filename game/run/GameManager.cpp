/*
 * Carries out the pause panel's actions by switching the run clock and the shared static
 * IsGameRunning flag together. RestartGame stops both; ResumeGame and RestartGameConfirm start
 * both again. Each action looks up its references first and returns before any change if one is
 * missing.
 */
#include "game/run/GameManager.h"

#include "engine/scene/Registry.h"
#include "game/common/GameTrace.h"
#include "game/common/SceneErrors.h"
#include "game/run/PlayerLevelBehaviour.h"
#include "game/run/SkipLevelScriptBehaviour.h"
#include "game/run/Timer.h"
#include "game/services/AudioManager.h"

namespace game {

namespace {
constexpr const char* kType = "GameManager";
constexpr const char* kMusic = "BackgroundMusic";
constexpr int kFirstLevel = 0;
}  // namespace

// Needs AudioManager::instance to be set before this component starts.
void GameManager::Start() { AudioManager::instance->Play(kMusic); }

void GameManager::RestartGame() {
  sky::SceneObject* panel = Require(*this, kType, panelRestartGame.panel, "panelRestartGame.panel");
  Timer* clock = Require(*this, kType, panelRestartGame.timer, "panelRestartGame.timer");
  sky::SceneObject* on = Require(*this, kType, settingsOn, "settingsOn");
  sky::SceneObject* off = Require(*this, kType, settingsOff, "settingsOff");
  // Checked together before the first change, so a missing reference leaves the run going instead
  // of half paused.
  if (!panel || !clock || !on || !off) return;
  TraceGame("paused", {{"runTime", clock->currentTime}});
  panel->SetActive(true);
  clock->EndGame();
  SkipLevelScriptBehaviour::IsGameRunning = false;  // the skip cool-down stops
  off->SetActive(true);
  on->SetActive(false);
}

// Needs only the panel and the clock; the settings objects that RestartGame swapped are left as
// they are.
void GameManager::ResumeGame() {
  sky::SceneObject* panel = Require(*this, kType, panelRestartGame.panel, "panelRestartGame.panel");
  Timer* clock = Require(*this, kType, panelRestartGame.timer, "panelRestartGame.timer");
  if (!panel || !clock) return;
  TraceGame("resumed", {{"runTime", clock->currentTime}});
  panel->SetActive(false);
  clock->StartGame();
  SkipLevelScriptBehaviour::IsGameRunning = true;
}

// Also needs the character's level component and the skip button, because a restart resets both as
// well as the clock.
void GameManager::RestartGameConfirm() {
  const PanelRestartGame& p = panelRestartGame;
  sky::SceneObject* panel = Require(*this, kType, p.panel, "panelRestartGame.panel");
  Timer* clock = Require(*this, kType, p.timer, "panelRestartGame.timer");
  PlayerLevelBehaviour* player = Require(*this, kType, p.playerLevelBehaviour, "panelRestartGame.playerLevelBehaviour");
  SkipLevelScriptBehaviour* skip =
      Require(*this, kType, p.skipLevelScriptBehaviour, "panelRestartGame.skipLevelScriptBehaviour");
  if (!panel || !clock || !player || !skip) return;
  TraceGame("restarted", {{"level", kFirstLevel}});
  panel->SetActive(false);
  skip->SetSkipLevelButtonActive();
  SkipLevelScriptBehaviour::IsGameRunning = true;
  // Undoes the EndGame made when the panel opened; without it the restarted run would keep a
  // stopped clock.
  clock->StartGame();
  clock->ResetCurrentTime();
  // Not as a death, and the finish flag keeps its value: only a reset re-arms the finish.
  player->RestartGameSettings(kFirstLevel);
}

void GameManager::Register() {
  // The record goes first because the panelRestartGame field registered below is of that type.
  PanelRestartGame::Register();
  sky::Registry::Instance()
      .Type<GameManager>(kType)
      .Field("panelRestartGame", &GameManager::panelRestartGame, "the panel and the components it acts on")
      .Needs("settingsOn", &GameManager::settingsOn, "hidden when the panel opens")
      .Needs("settingsOff", &GameManager::settingsOff, "shown when the panel opens")
      .Op("RestartGame", &GameManager::RestartGame)
      .Op("ResumeGame", &GameManager::ResumeGame)
      .Op("RestartGameConfirm", &GameManager::RestartGameConfirm);
}

}  // namespace game
