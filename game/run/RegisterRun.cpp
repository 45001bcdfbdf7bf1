/*
 * Enters the nine components of a run in the type registry by calling the static Register of each;
 * a further run component needs both its include and its call here.
 */
#include "game/run/RegisterRun.h"

#include "game/run/EnvironmentLevel.h"
#include "game/run/GameManager.h"
#include "game/run/LevelEnd.h"
#include "game/run/PlayerLevelBehaviour.h"
#include "game/run/Respawn.h"
#include "game/run/SkipLevelScriptBehaviour.h"
#include "game/run/StartGameLogic.h"
#include "game/run/TestingManager.h"
#include "game/run/Timer.h"

namespace game {

void RegisterRunTypes() {
  Timer::Register();
  LevelEnd::Register();
  EnvironmentLevel::Register();
  Respawn::Register();
  PlayerLevelBehaviour::Register();
  SkipLevelScriptBehaviour::Register();
  StartGameLogic::Register();
  GameManager::Register();
  TestingManager::Register();
}

}  // namespace game
