#pragma once
// The spawn point of each level and the respawn that puts the character back on one; a death
// also plays the death sound and asks for an interstitial at most once per cool-down.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Transform.h"

namespace game {

class Ads;

class Respawn : public sky::Component {
 public:
  std::vector<sky::Ref<sky::Transform>> transformSpawnPoints;  ///< spawn point of each level, by level
  sky::Ref<Ads> ads;        ///< receives the interstitial requests
  float _timer = 600.0f;    ///< s: interstitial cool-down still to run

  void Update() override;

  /// Places the character 2.5 units above the spawn point of `levelPlayer`; a death (`isDead`)
  /// also plays "DeathSoundEffect" and may request an interstitial. A level without a spawn
  /// point is a scene error: logged once, nothing moves.
  void RespawnPlayerOnLevel(int levelPlayer, sky::SceneObject& player, bool isDead);
  /// N, the number of spawn points (levels 0 to N-1).
  int GetSpawnPointsAmount() const { return static_cast<int>(transformSpawnPoints.size()); }
  /// The spawn point of `level`, or nullptr after logging the scene error once.
  sky::Transform* SpawnPoint(int level);

  static void Register();

 private:
  void ShowAd();
};

}  // namespace game
