#include "game/run/Respawn.h"

#include <string>

#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/physics/CapsuleController.h"
#include "engine/scene/Registry.h"
#include "game/common/SceneErrors.h"
#include "game/services/Ads.h"
#include "game/services/AudioManager.h"

namespace game {

namespace {
constexpr const char* kType = "Respawn";
constexpr float kSpawnHeight = 2.5f;           ///< units above the spawn point the character appears
constexpr float kInterstitialPause = 600.0f;   ///< s of frame time between two interstitial requests
constexpr const char* kDeathSound = "DeathSoundEffect";
}  // namespace

void Respawn::Update() {
  // Runs on whether or not the clock or the game is paused.
  if (_timer > 0.0f) _timer -= time().deltaTime;
}

sky::Transform* Respawn::SpawnPoint(int level) {
  const int count = GetSpawnPointsAmount();
  if (level < 0 || level >= count) {
    ReportSceneError(*this, kType, "transformSpawnPoints",
                     "no spawn point for level " + std::to_string(level) + " (levels 0 to " +
                         std::to_string(count - 1) + ")");
    return nullptr;
  }
  sky::Transform* point = transformSpawnPoints[static_cast<size_t>(level)].get();
  if (!point)
    ReportSceneError(*this, kType, "transformSpawnPoints",
                     "entry " + std::to_string(level) + " is not set or its object is gone");
  return point;
}

void Respawn::RespawnPlayerOnLevel(int levelPlayer, sky::SceneObject& player, bool isDead) {
  sky::Transform* point = SpawnPoint(levelPlayer);
  if (!point) return;
  // The capsule is taken out of the world while the object jumps, so that nothing between the
  // old and the new place is hit or carried along.
  auto* capsule = player.GetComponent<sky::CapsuleController>();
  if (capsule) capsule->SetEnabled(false);
  const sky::vec3 spawn = point->position();
  player.transform().SetPosition({spawn.x, spawn.y + kSpawnHeight, spawn.z});
  if (capsule) capsule->SetEnabled(true);
  if (!isDead) return;
  AudioManager::instance->Play(kDeathSound);
  ShowAd();
}

void Respawn::ShowAd() {
  if (_timer > 0.0f) return;
  Ads* adController = Require(*this, kType, ads, "ads");
  if (!adController) return;
  adController->ShowInterstitialAd();
  _timer = kInterstitialPause;
}

void Respawn::Register() {
  sky::Registry::Instance()
      .Type<Respawn>(kType)
      .Needs("transformSpawnPoints", &Respawn::transformSpawnPoints, "spawn point of each level, by level")
      .Needs("ads", &Respawn::ads, "receives the interstitial requests")
      .State("_timer", &Respawn::_timer, "s: interstitial cool-down still to run");
}

}  // namespace game
