/*
 * Empties the saved progress and puts the player on the level set in the scene. The store is
 * cleared first, so this happens even if the player reference is missing or the level is off the
 * course.
 */
#include "game/run/TestingManager.h"

#include <string>

#include "engine/scene/Registry.h"
#include "game/common/Prefs.h"
#include "game/common/SceneErrors.h"
#include "game/run/PlayerLevelBehaviour.h"

namespace game {

namespace {
constexpr const char* kType = "TestingManager";
}  // namespace

void TestingManager::Start() {
  Prefs(*this).DeleteAll();  // no flush: durable with the next flush of any key
  PlayerLevelBehaviour* player = Require(*this, kType, playerLevelBehaviour, "playerLevelBehaviour");
  if (!player) return;
  if (!player->IsLevelOnCourse(level)) {
    ReportSceneError(*this, kType, "level", "level " + std::to_string(level) + " has no spawn point on this course");
    return;
  }
  // Moves the character only; the level text and analytics keep their state.
  player->SetLevelPlayer(level);
}

void TestingManager::Register() {
  sky::Registry::Instance()
      .Type<TestingManager>(kType)
      .Needs("playerLevelBehaviour", &TestingManager::playerLevelBehaviour, "level progression on the character")
      .Field("level", &TestingManager::level, "the level to put the player on");
}

}  // namespace game
